// Saves of the settings killed midway leave hidden temporary files in the configuration folder;
// the next load (the start of a session) and the next save clear the stale ones.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include "settings/scratch_env.h"
#include "settings/settings_storage.h"

namespace vellix::settings {
namespace {

const AppHandle kApp{"com.kestrow.tessary"};

std::string backdated(const std::string& path, long seconds) {
  test::write_file(path, "{\"cut short");
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  return path;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

TEST(SettingsLeftovers, StaleTemporariesGoAtLoadAndAtTheNextSave) {
  test::ScratchEnv env;
  const std::string dir = env.config_dir(kApp.identifier);
  for (const char* moment : {"load", "save"}) {
    SCOPED_TRACE(moment);
    const std::string stale = backdated(dir + "/.settings.json.0123456789ab.tmp", 3600);
    const std::string fresh = backdated(dir + "/.settings.json.ba9876543210.tmp", 10);
    const std::string other = backdated(dir + "/.notes.json.0123456789ab.tmp", 3600);
    if (std::string(moment) == "load") {
      ASSERT_TRUE(load_settings(kApp).ok());
    } else {
      ASSERT_TRUE(save_settings(kApp, AppSettings{}).ok());
    }
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(fresh));  // a save in another window may still be writing it
    EXPECT_TRUE(exists(other));
    ::unlink(fresh.c_str());
  }
}

}  // namespace
}  // namespace vellix::settings
