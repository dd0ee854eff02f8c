// Result of a host command: a value or a user-facing error text. Nothing else crosses the bridge.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vellix {

struct Failure {
  std::string message;
};

// For commands that only act and answer null.
struct Done {};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

using Status = Result<Done>;

inline Status done() { return Done{}; }
inline Failure fail(std::string message) { return Failure{std::move(message)}; }

}  // namespace vellix
