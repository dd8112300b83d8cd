#pragma once

#include "platform/services.h"
#include "platform/settings.h"

#include <memory>
#include <string>

struct ca_context;

namespace tessaroll {

// Clipboard, event sounds, web links, detached programs and window activation.
class QtServices final : public Services {
  public:
    QtServices();
    ~QtServices() override;
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    void play_system_sound(int sound_id) override; // silent without a sound server
    void set_clipboard_text(const std::string& text) override;
    std::string clipboard_text() override;
    void open_url(const std::string& url) override;
    void launch_detached(const std::string& program, const std::vector<std::string>& arguments) override;
    void bring_to_front() override;

  private:
    ca_context* sounds_ = nullptr;
};

// The freedesktop event sound for a system sound number; empty for numbers without one.
std::string event_sound_name(int sound_id);

// "$XDG_CONFIG_HOME/com.ovel.Tessaroll.conf", else under "$HOME/.config".
std::string settings_path_from_environment();

// User defaults in an INI file.
class QtSettings final : public Settings {
  public:
    explicit QtSettings(std::string path);
    ~QtSettings() override;
    QtSettings(const QtSettings&) = delete;
    QtSettings& operator=(const QtSettings&) = delete;

    bool exists() const override;
    int read_int(const std::string& key) const override;
    void write_int(const std::string& key, int value) override;
    void sync() override;
    const std::string& path() const { return path_; }

  private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

} // namespace tessaroll
