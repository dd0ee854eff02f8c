// A throw-away folder for file tests, with helpers to build small fixture trees in it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellix::testing {

class Scratch {
 public:
  Scratch() {
    std::string pattern = "/tmp/vellix-files-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // Reachable by the unprivileged user that permission tests switch to.
    ::chmod(root_.c_str(), 0755);
  }
  ~Scratch() {
    std::error_code ignored;
    // Give back every permission a test took away, then remove everything (links not followed).
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(root_.c_str(), 0755);
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return relative.empty() ? root_ : root_ + "/" + relative; }

  // Creates a file (and its missing parent folders) holding `content`.
  std::string file(const std::string& relative, const std::string& content = "") const {
    const std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::string dir(const std::string& relative) const {
    const std::string full = path(relative);
    std::filesystem::create_directories(full);
    return full;
  }
  std::string link(const std::string& relative, const std::string& target) const {
    const std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    if (::symlink(target.c_str(), full.c_str()) != 0) throw std::runtime_error("symlink failed: " + full);
    return full;
  }
  std::string fifo(const std::string& relative) const {
    const std::string full = path(relative);
    if (::mkfifo(full.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + full);
    return full;
  }
  void chmod(const std::string& relative, mode_t mode) const { ::chmod(path(relative).c_str(), mode); }

  static std::string read(const std::string& full) {
    std::ifstream in(full, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  static bool exists(const std::string& full) {
    struct stat info {};
    return ::lstat(full.c_str(), &info) == 0;
  }
  static mode_t mode(const std::string& full) {
    struct stat info {};
    ::lstat(full.c_str(), &info);
    return info.st_mode;
  }
  // Entry names of a folder in the order the system lists them.
  static std::vector<std::string> listing_order(const std::string& full) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(full.c_str());
    if (dir == nullptr) return names;
    while (const dirent* item = ::readdir(dir)) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

 private:
  std::string root_;
};

// Runs `body` as the unprivileged user "nobody" when the tests run as root (root passes every
// permission check), and answers what it returned. Without root it simply runs `body`.
inline std::string as_unprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string answer;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      answer = "could not drop privileges";
    } else {
      answer = body();
    }
    const char* data = answer.data();
    std::size_t left = answer.size();
    while (left > 0) {
      const ssize_t written = ::write(channel[1], data, left);
      if (written <= 0) break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return answer;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace vellix::testing
