// A text that may reach its reader in parts, in order, while the reader already works on the first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace vellix::files {

class TextParts {
 public:
  virtual ~TextParts() = default;
  // The next part, or nothing once every part has been given. An error means the rest of the text
  // will not come; no part follows it.
  virtual Result<std::optional<std::string>> next() = 0;
};

// Parts all at hand: a whole text, or its parts in order.
class GivenParts final : public TextParts {
 public:
  explicit GivenParts(std::string whole) { parts_.push_back(std::move(whole)); }
  explicit GivenParts(std::vector<std::string> parts) : parts_(std::move(parts)) {}
  Result<std::optional<std::string>> next() override {
    if (next_ == parts_.size()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(parts_[next_++]));
  }

 private:
  std::vector<std::string> parts_;
  std::size_t next_ = 0;
};

// The rest of `parts` as one string.
inline Result<std::string> join_parts(TextParts& parts) {
  std::string text;
  for (;;) {
    auto part = parts.next();
    if (!part) return fail(part.error());
    if (!part.value()) return text;
    if (text.empty()) {
      text = std::move(*part.value());
    } else {
      text.append(*part.value());
    }
  }
}

}  // namespace vellix::files
