// How a command's result becomes its answer, for the units that hold the commands' functions.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "app/command_table.h"
#include "base/json_text.h"
#include "base/result.h"

namespace vellix::app {

// A result as the command's answer: its error, a string as text, anything else as the JSON its
// to_json (found through the value's namespace) writes.
template <class T>
CommandReply reply(Result<T> result) {
  if (!result.ok()) return {CommandReply::Kind::Error, result.error()};
  if constexpr (std::is_same_v<T, std::string>) {
    return {CommandReply::Kind::Text, std::move(result).value()};
  } else {
    return {CommandReply::Kind::Value, to_json(result.value())};
  }
}

}  // namespace vellix::app
