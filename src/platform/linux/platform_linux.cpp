#include "platform/platform.h"

#include <fcntl.h>
#include <sched.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "files/os_error.h"

extern char** environ;

namespace vellix::platform {

namespace {

// An empty HOME counts as unset; the password database comes next, and "/" is the last resort.
std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

// Makes `path` and its missing parents, each 0700 exactly; folders already there stay as they are.
void make_private_folders(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return;
  if (const auto slash = path.rfind('/'); slash != std::string::npos && slash > 0)
    make_private_folders(path.substr(0, slash));
  if (::mkdir(path.c_str(), 0700) == 0) ::chmod(path.c_str(), 0700);
}

// $variable when it is an absolute path, else `fallback` under the home folder; made when missing.
std::string xdg_base(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  std::string base = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) : home_dir() + "/" + fallback;
  // The web view's folders are made below a base before anything else is; a missing base is made
  // here, 0700 as the XDG Base Directory specification asks, rather than by WebKit at 0755.
  make_private_folders(base);
  return base;
}

}  // namespace

std::string config_base_dir() { return xdg_base("XDG_CONFIG_HOME", ".config"); }
std::string state_base_dir() { return xdg_base("XDG_STATE_HOME", ".local/state"); }
std::string cache_base_dir() { return xdg_base("XDG_CACHE_HOME", ".cache"); }
std::string data_base_dir() { return xdg_base("XDG_DATA_HOME", ".local/share"); }

std::string working_folder() {
  std::string buffer(256, '\0');
  for (;;) {
    // Returning c_str() cuts the string at the terminator and drops the unused rest of the buffer.
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
    // ERANGE means the buffer is too small, so it grows from 256 to 512 and onwards; any other
    // error gives an empty string.
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string temp_dir() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
#ifdef P_tmpdir
  return P_tmpdir;
#else
  return "/tmp";
#endif
}

Result<int> open_with_default_application(const std::string& path) {
  char program[] = "xdg-open";
  std::string argument = path;
  // A relative TMPDIR such as "-x" must not turn the path into an option of the opener.
  if (argument.starts_with('-')) argument.insert(0, "./");
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  const int error = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
  if (error != 0) return files::os_failure(error);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// By default this signal ends the process; once ignored, a write beyond the size limit fails with
// EFBIG instead.
void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

void lower_current_thread_priority() {
  // SCHED_BATCH keeps the thread's fair share of the processor but lets a waking thread (the
  // window's, the page process's) take the processor from it at once. A nice value would give
  // the share away too: beside one busy program per core, a search of the kernel tree took 8 s at
  // nice 10 and 1.2 s as batch work. A policy set by thread id belongs to that thread alone.
  sched_param param{};
  param.sched_priority = 0;
  sched_setscheduler(gettid(), SCHED_BATCH, &param);
}

void use_own_descriptor_table() { ::unshare(CLONE_FILES); }

std::string error_description(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  return strerror_r(error_number, buffer, sizeof buffer);
}

// Does not wait for the kernel's random pool; on false the value must not be used.
bool random_u64(std::uint64_t& value) {
  return ::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value);
}

// May block, and returns only once the whole buffer is filled; short or interrupted reads continue
// from where they stopped.
void random_bytes(unsigned char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(buffer + filled, size - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
}

// Returns 0 or the errno value. An existing target gives EEXIST and stays untouched, with no gap
// between check and rename.
int rename_no_replace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// The end is exclusive: in "a/b/c", searching the first three bytes for '/' finds index 1, not 3.
// Null means not found.
const char* last_byte_before(const char* begin, const char* end, char byte) {
  return static_cast<const char*>(::memrchr(begin, byte, static_cast<std::size_t>(end - begin)));
}

const char* find_bytes(const char* haystack, std::size_t haystack_size, const char* needle, std::size_t needle_size) {
  return static_cast<const char*>(::memmem(haystack, haystack_size, needle, needle_size));
}

bool is_virtual_file_system(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case SECURITYFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case BINFMTFS_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default: return false;
  }
}

}  // namespace vellix::platform
