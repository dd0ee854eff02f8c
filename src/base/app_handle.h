// What the dispatcher hands to commands that need the application: the identifier decides the
// per-user configuration folder. Below the application description so that the settings, which
// own that folder, need nothing above them.
#pragma once

#include <string>

namespace vellix {

struct AppHandle {
  std::string identifier;
};

}  // namespace vellix
