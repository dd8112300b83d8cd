#pragma once

// Answers modal boxes and file dialogs the way a user would, for tests and scripted runs.

#include <memory>
#include <string>
#include <vector>

namespace tessaroll {

struct ShownBox {
    bool seen = false;
    std::string title;
    std::string text;                 // as shown, without the "\r" of the original
    std::string icon;                 // "stop", "caution", "note", "app"
    std::vector<std::string> buttons; // left to right
    std::string default_button;
};

// Waits (serving desktop events) for the next modal message box, records it into SHOWN and
// presses the button titled BUTTON. Gives up after a few seconds.
void answer_next_message_box(const std::string& button, std::shared_ptr<ShownBox> shown);

// The same for any other modal dialog: records its title and the texts of its labels (one per
// line) and presses the button titled BUTTON.
void answer_next_dialog(const std::string& button, std::shared_ptr<ShownBox> shown);

struct ShownFileDialog {
    bool seen = false;
    std::string title;
    std::vector<std::string> filters;
    std::string proposed_name;
};

// Types NAME into the next file dialog and accepts it; NAME empty cancels it.
void answer_next_file_dialog(const std::string& name, std::shared_ptr<ShownFileDialog> shown);

} // namespace tessaroll
