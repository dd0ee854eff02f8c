// Shared by the application and the module it has WebKit load into the page's process.
#pragma once

namespace vellix::shell {

// The message that asks the page's process to collect the page's JavaScript garbage now.
inline constexpr char kReleasePageMemory[] = "vellix.release-page-memory";

// Where the module is found, beside the program in the build folder or under lib once installed.
inline constexpr char kWebProcessModulesFolder[] = "web-process";
inline constexpr char kInstalledModulesFolder[] = "../lib/vellix-editor/web-process";

}  // namespace vellix::shell
