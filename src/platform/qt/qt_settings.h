#pragma once

#include "platform/settings.h"

#include <memory>
#include <string>

namespace tessaroll {

// "$XDG_CONFIG_HOME/com.ovel.Tessaroll.conf", else under "$HOME/.config".
std::string settings_path_from_environment();

// User defaults in an INI file (QSettings, QtCore only).
class QtSettings final : public Settings {
  public:
    explicit QtSettings(std::string path);
    ~QtSettings() override;
    QtSettings(const QtSettings&) = delete;
    QtSettings& operator=(const QtSettings&) = delete;

    bool exists() const override;
    int read_int(const std::string& key, int missing) const override;
    void write_int(const std::string& key, int value) override;
    bool sync() override;
    std::string location() const override { return path_; }

  private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

} // namespace tessaroll
