#pragma once

#include "platform/desktop_access.h"

#include <memory>
#include <ostream>
#include <string>

namespace tessaroll {

// The desktop module, loaded on first use from beside the program (a build tree) or from where it
// is installed. When it cannot be loaded, every use says why once on ERR, and the fingerprint
// check is not available: a guarded command is refused, never let through.
class DesktopLoader {
  public:
    DesktopLoader(std::string settings_path, std::ostream& err);
    DesktopLoader(const DesktopLoader&) = delete;
    DesktopLoader& operator=(const DesktopLoader&) = delete;

    // The preferences file, read through the module; without it, a file whose every value is
    // unreadable, so that each reader takes its safe reading (the gate stays on).
    Settings& settings();
    Authenticator& authenticator();
    Keyring& keyring();

  private:
    DesktopAccess* access();

    std::string settings_path_;
    std::ostream& err_;
    bool tried_ = false;
    std::unique_ptr<DesktopAccess> access_;
    std::unique_ptr<Settings> unreadable_settings_;
    std::unique_ptr<Authenticator> no_reader_;
    NoKeyring no_keyring_;
};

// Settings and an Authenticator that go through LOADER, loading the module on first use.
class LoadedSettings final : public Settings {
  public:
    explicit LoadedSettings(DesktopLoader& loader) : loader_(loader) {}
    bool exists() const override { return loader_.settings().exists(); }
    std::optional<std::string> unreadable() const override { return loader_.settings().unreadable(); }
    std::optional<std::string> read_text(const std::string& key) const override {
        return loader_.settings().read_text(key);
    }
    void write_int(const std::string& key, int value) override { loader_.settings().write_int(key, value); }
    void write_text(const std::string& key, const std::string& value) override {
        loader_.settings().write_text(key, value);
    }
    bool sync() override { return loader_.settings().sync(); }
    std::string location() const override { return loader_.settings().location(); }

  private:
    DesktopLoader& loader_;
};

class LoadedAuthenticator final : public Authenticator {
  public:
    explicit LoadedAuthenticator(DesktopLoader& loader) : loader_(loader) {}
    bool available() override { return loader_.authenticator().available(); }
    Verdict evaluate(const std::string& reason) override { return loader_.authenticator().evaluate(reason); }

  private:
    DesktopLoader& loader_;
};

class LoadedKeyring final : public Keyring {
  public:
    explicit LoadedKeyring(DesktopLoader& loader) : loader_(loader) {}
    std::optional<std::string> sync_key(const std::string& salt) override {
        return loader_.keyring().sync_key(salt);
    }
    bool keep_sync_key(const std::string& salt, const std::string& key) override {
        return loader_.keyring().keep_sync_key(salt, key);
    }

  private:
    DesktopLoader& loader_;
};

} // namespace tessaroll
