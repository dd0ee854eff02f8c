// The GitHub token's place outside settings.json: one Secret Service item (attributes service =
// the application identifier, account = "github-token"), or, where no Secret Service answers on
// the session bus, a file readable only by the user. Error texts never contain the token.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/result.h"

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

// The Secret Service item in the default collection, through libsecret's synchronous calls.
// A token file left from a run without a Secret Service is still honoured: read() falls back on
// it while the item is absent, store() removes it once the item holds the token, and remove()
// deletes both, so a token is neither lost nor kept after a disconnect.
class SecretServiceTokenStore final : public TokenStore {
 public:
  SecretServiceTokenStore(std::string service, std::string settings_dir)
      : service_(std::move(service)), leftover_(std::move(settings_dir)) {}
  Status store(const std::string& token) override;
  Result<std::optional<std::string>> read() override;
  Status remove() override;

 private:
  std::string service_;
  PrivateFileTokenStore leftover_;
};

// Whether a Secret Service answers on the session bus: false when there is no session bus
// address (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), when the bus cannot be reached,
// or when the bus has no owner of org.freedesktop.secrets and cannot start one. A bus that
// answers but fails the question is an error, never taken as "no Secret Service".
Result<bool> secret_service_available();

// The store for one command: the Secret Service when one answers, else the private file.
Result<std::unique_ptr<TokenStore>> open_token_store(const std::string& service, const std::string& settings_dir);

}  // namespace vellix::settings
