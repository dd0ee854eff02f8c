// The GitHub token's place outside settings.json: the system's credential store (one item with
// service = the application identifier, account = "github-token"; platform::open_token_store picks
// it), or, where none answers, a file readable only by the user. Error texts never contain the token.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace vellix::settings {

inline constexpr const char* kTokenAccount = "github-token";

// The fallback file lives in this folder (mode 0700) of the settings folder, as kTokenAccount
// (mode 0600).
inline constexpr const char* kPrivateFolderName = "secrets";

class TokenStore {
 public:
  virtual ~TokenStore() = default;
  // Adds the item, or replaces the secret of the existing one.
  virtual Status store(const std::string& token) = 0;
  // The secret, or nullopt when there is no item.
  virtual Result<std::optional<std::string>> read() = 0;
  // Removes the item; no item is no error.
  virtual Status remove() = 0;
};

// The token file `<settings_dir>/secrets/github-token`. Writing creates the folder with mode 0700
// (and narrows an existing folder of ours to it), and replaces the file atomically with mode 0600.
class PrivateFileTokenStore final : public TokenStore {
 public:
  explicit PrivateFileTokenStore(std::string settings_dir) : settings_dir_(std::move(settings_dir)) {}
  Status store(const std::string& token) override;
  Result<std::optional<std::string>> read() override;
  Status remove() override;

 private:
  std::string settings_dir_;
};

}  // namespace vellix::settings
