// A scratch home for settings tests: HOME, XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR point into a fresh
// temporary folder, so no test ever touches the real user's configuration, and the session bus is
// hidden unless the test asks to keep it (the Secret Service tests run inside their own bus).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vellix::test {

class ScratchEnv {
 public:
  explicit ScratchEnv(bool keep_session_bus = false) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vellix-settings-XXXXXX";
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ + "/home");
    std::filesystem::create_directories(root_ + "/run");
    ::chmod((root_ + "/run").c_str(), 0700);
    set("HOME", root_ + "/home");
    set("XDG_CONFIG_HOME", root_ + "/config");
    set("XDG_STATE_HOME", root_ + "/state");
    if (!keep_session_bus) {
      set("XDG_RUNTIME_DIR", root_ + "/run");
      set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    }
  }
  ~ScratchEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchEnv(const ScratchEnv&) = delete;
  ScratchEnv& operator=(const ScratchEnv&) = delete;

  // Sets (or with nullopt removes) a variable for the life of this object.
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

  const std::string& root() const { return root_; }
  std::string config_dir(const std::string& identifier) const { return root_ + "/config/" + identifier; }
  std::string state_dir(const std::string& identifier) const { return root_ + "/state/" + identifier; }

 private:
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline unsigned mode_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The names in a folder, sorted, so a test can see that no temporary file was left behind.
inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vellix::test
