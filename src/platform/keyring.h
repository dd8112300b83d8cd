#pragma once

#include <optional>
#include <string>

namespace tessaroll {

// The desktop's keyring (the Secret Service), where a secret of this machine is kept between
// runs. Without a session bus or a keyring it holds nothing and keeps nothing.
class Keyring {
  public:
    virtual ~Keyring() = default;
    // The sync folder key stored for the salt SALT (hex); nothing when none is.
    virtual std::optional<std::string> sync_key(const std::string& salt) = 0;
    // Keeps KEY (hex) for SALT; false when there is no keyring to keep it in.
    virtual bool keep_sync_key(const std::string& salt, const std::string& key) = 0;
};

// A keyring that holds nothing.
class NoKeyring final : public Keyring {
  public:
    std::optional<std::string> sync_key(const std::string&) override { return std::nullopt; }
    bool keep_sync_key(const std::string&, const std::string&) override { return false; }
};

} // namespace tessaroll
