#pragma once

#include "platform/services.h"

#include <memory>
#include <string>

class QTimer;
struct ca_context;

namespace tessaroll {

class DesktopNotifications;

// Clipboard, event sounds, web links, detached programs, window activation and notifications.
class QtServices final : public Services {
  public:
    QtServices();
    ~QtServices() override;
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    void play_system_sound(Sound sound) override; // silent without a sound server
    void set_clipboard_text(const std::string& text) override;
    std::string clipboard_text() override;
    void open_url(const std::string& url) override;
    bool launch_detached(const std::string& program, const std::vector<std::string>& arguments) override;
    void bring_to_front() override;
    void notify(const std::string& summary, const std::string& body, std::function<void()> on_click) override;
    void set_secret_clipboard_text(const std::string& text, int clear_after_seconds) override;
    void clear_secret_clipboard() override;

  private:
    ca_context* sounds_ = nullptr;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::unique_ptr<QTimer> secret_timer_;
    std::string secret_; // what is still to be cleared; empty when nothing is

    void forget_secret();
};

// The freedesktop event sound that plays SOUND.
std::string event_sound_name(Sound sound);

} // namespace tessaroll
