// The Linux credential store: one Secret Service item (attributes service = the application
// identifier, account = "github-token"), or, where no Secret Service answers on the session bus,
// the private file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "settings/credential_store.h"

namespace vellix::settings {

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
