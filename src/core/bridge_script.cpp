// The page's bridge object, injected by the platform's web view before any page script.
#include "core/bridge_script.h"

namespace vellix::core {

namespace {

// The script is the page's own TypeScript module ui/bridge (install.ts describes the call and
// answer protocol), built with the page and embedded here at build time. It runs before any page
// script, in the top frame only.
constexpr char kBridgeScript[] =
#include "bridge_script_text.inc"
    ;

}  // namespace

std::string bridge_script(std::string_view key) {
  std::string source(kBridgeScript);
  source.replace(source.find("@KEY@"), 5, key);
  return source;
}

bool is_bridge_key(std::string_view candidate, std::string_view key) {
  // Compared in full whatever the first difference, so timing tells nothing about the key.
  if (candidate.size() != key.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(candidate[i] ^ key[i]);
  return diff == 0;
}

}  // namespace vellix::core
