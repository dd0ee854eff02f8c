// libFuzzer target for the settings reader. Besides crashes and sanitizer reports it checks that
// every text that reads survives both writers: the bridge form reads back to the same record, and
// the file form to the same record with an empty token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/app_settings.h"

using vellix::settings::AppSettings;
using vellix::settings::read_settings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = read_settings(text);
  if (!read) {
    if (read.error().empty()) std::abort();  // a failed read always explains itself
    return 0;
  }

  const auto from_bridge = read_settings(vellix::settings::to_json(read.value()));
  if (!from_bridge || !(from_bridge.value() == read.value())) std::abort();

  AppSettings without_token = read.value();
  without_token.github.token.clear();
  const auto from_file = read_settings(vellix::settings::settings_file_text(read.value()));
  if (!from_file || !(from_file.value() == without_token)) std::abort();
  return 0;
}
