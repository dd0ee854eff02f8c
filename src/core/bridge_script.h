// The bridge object the page calls the host through (window.__VELLIX_HOST__: invoke and listen)
// and the host's event entry (window.__VELLIX_DISPATCH__). The platform injects the script into
// the top frame before any page script and posts each call to a script message handler named
// "vellix" that answers by the reply protocol (core/reply.h). Its source is ui/bridge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellix::core {

// The script's message handler name.
inline constexpr std::string_view kBridgeHandlerName = "vellix";

// The script with `key`, this launch's secret, in place: calls travel as [key, name, argumentsJson],
// or [key, name, null, token] for arguments uploaded beforehand.
std::string bridge_script(std::string_view key);

// Whether `candidate` is `key`, compared in full so that timing tells nothing about the key.
bool is_bridge_key(std::string_view candidate, std::string_view key);

}  // namespace vellix::core
