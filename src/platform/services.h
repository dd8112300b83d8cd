#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessaroll {

// The desktop's event sounds, by what they tell the user.
enum class Sound {
    done,   // after a save and on copying
    notice, // before destructive questions and with notices
};

// Desktop services that have no window of their own.
class Services {
  public:
    virtual ~Services() = default;
    virtual void play_system_sound(Sound sound) = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;
    virtual std::string clipboard_text() = 0;
    // Does nothing when the text is not a valid URL.
    virtual void open_url(const std::string& url) = 0;
    // Started detached, without a shell; each argument stays one argument. False when the program
    // could not be started.
    virtual bool launch_detached(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Raise and activate the application's windows.
    virtual void bring_to_front() = 0;
    // A desktop notification. ON_CLICK runs on the event loop's thread when the user clicks it;
    // nothing happens, and nothing is said, when no notification service runs.
    virtual void notify(const std::string& summary, const std::string& body,
                        std::function<void()> on_click) = 0;
    // TEXT on the clipboard marked as a secret for clipboard managers, cleared after
    // CLEAR_AFTER_SECONDS if the clipboard still holds it; 0 leaves it there, also at quit.
    virtual void set_secret_clipboard_text(const std::string& text, int clear_after_seconds) = 0;
    // Empties the clipboard now if it still holds the secret put there to be cleared; else nothing.
    virtual void clear_secret_clipboard() = 0;
};

} // namespace tessaroll
