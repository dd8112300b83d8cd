#pragma once

#include "platform/keyring.h"

namespace tessaroll {

// The keyring through libsecret, on the session bus. Never used without a session bus, so that
// nothing starts one; a locked or missing keyring reads as empty.
class SecretKeyring final : public Keyring {
  public:
    std::optional<std::string> sync_key(const std::string& salt) override;
    bool keep_sync_key(const std::string& salt, const std::string& key) override;
};

} // namespace tessaroll
