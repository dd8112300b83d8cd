/*
 * Terminal implementation of Messages: each box is printed through print_message to the two
 * streams and recorded by title and icon, and failure_shown and shown_with later search that
 * record. ask_yes_no and alert_with_buttons both go through show_message, so questions and alerts
 * are recorded too, and forget_shown clears the record between operations.
 */
#include "cli/console_seams.h"

#include "cli/output_text.h"

namespace tessaroll {

ConsoleMessages::ConsoleMessages(std::ostream& out, std::ostream& err, bool answer_yes)
    : out_(out), err_(err), answer_yes_(answer_yes) {}

void ConsoleMessages::show_message(const std::string& title, const std::string& text, IconKind icon) {
    print_message(out_, err_, {.title = title, .text = text, .icon = icon});
    shown_.push_back({title, icon});
}

bool ConsoleMessages::ask_yes_no(const std::string& title, const std::string& text, IconKind icon) {
    show_message(title, text, icon);
    // The answer is the flag fixed at construction; nothing is read from the terminal.
    return answer_yes_;
}

int ConsoleMessages::alert_with_buttons(const std::string& title, const std::string& text, int default_button,
                                        const std::string&, const std::string&) {
    // Shown with the app icon whatever the caller wanted, so an alert never counts for
    // failure_shown; the button labels are ignored.
    show_message(title, text, IconKind::app);
    return default_button;
}

bool ConsoleMessages::failure_shown() const {
    for (const Shown& box : shown_) {
        // Caution counts as well as stop.
        if (box.icon == IconKind::stop || box.icon == IconKind::caution)
            return true;
    }
    return false;
}

bool ConsoleMessages::shown_with(const std::string& title, IconKind icon) const {
    for (const Shown& box : shown_) {
        if (box.title == title && box.icon == icon)
            return true;
    }
    return false;
}

} // namespace tessaroll
