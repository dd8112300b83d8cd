#pragma once

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/services.h"

#include <ostream>
#include <string>
#include <vector>

namespace tessaroll {

// Message boxes on a terminal: the title line, then the text; errors (stop icon) on the
// error stream, the rest on the output stream. Questions are answered yes only when the
// user said so on the command line. Every box is also kept, so a command can tell how its
// operation ended.
class ConsoleMessages final : public Messages {
  public:
    struct Shown {
        std::string title;
        IconKind icon;
    };

    ConsoleMessages(std::ostream& out, std::ostream& err, bool answer_yes);

    void show_message(const std::string& title, const std::string& text, IconKind icon) override;
    bool ask_yes_no(const std::string& title, const std::string& text, IconKind icon) override;
    int alert_with_buttons(const std::string& title, const std::string& text, int default_button,
                           const std::string& first_button, const std::string& second_button) override;

    const std::vector<Shown>& shown() const { return shown_; }
    void forget_shown() { shown_.clear(); }
    // A stop or caution box: an error, a stop part-way or a partial failure.
    bool failure_shown() const;
    bool shown_with(const std::string& title, IconKind icon) const;

  private:
    std::ostream& out_;
    std::ostream& err_;
    bool answer_yes_;
    std::vector<Shown> shown_;
};

// File dialogs answered with the FILE the command line names.
class ArgumentDialogs final : public FileDialogs {
  public:
    explicit ArgumentDialogs(std::string file) : file_(std::move(file)) {}
    std::string open_file(const std::string&, const std::vector<FileFilter>&) override { return file_; }
    std::string save_file(const std::string&, const std::string&, const std::vector<FileFilter>&) override {
        return file_;
    }

  private:
    std::string file_;
};

// Services without a desktop: no sounds, no clipboard, nothing to raise or open.
class HeadlessServices final : public Services {
  public:
    void play_system_sound(int) override {}
    void set_clipboard_text(const std::string&) override {}
    std::string clipboard_text() override { return {}; }
    void open_url(const std::string&) override {}
    bool launch_detached(const std::string&, const std::vector<std::string>&) override { return false; }
    void bring_to_front() override {}
};

} // namespace tessaroll
