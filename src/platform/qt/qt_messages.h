#pragma once

#include "platform/dialogs.h"
#include "platform/messages.h"

namespace tessaroll {

// Message boxes: the title in the title bar and in bold, the text below it.
class QtMessages final : public Messages {
  public:
    void show_message(const std::string& title, const std::string& text, IconKind icon) override;
    bool ask_yes_no(const std::string& title, const std::string& text, IconKind icon) override;
    int alert_with_buttons(const std::string& title, const std::string& text, int default_button,
                           const std::string& first_button, const std::string& second_button) override;
};

// File dialogs whose filters are labels only: every file is listed and nothing is added to a typed name.
class QtFileDialogs final : public FileDialogs {
  public:
    std::string open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    std::string save_file(const std::string& title, const std::string& proposed_name,
                          const std::vector<FileFilter>& filters) override;
};

// Once the program is asked to quit: closes every open message box and dialog as if declined
// (Escape), and from then on each of them answers so at once without showing. A question is
// answered No, an alert with its escape button, a file dialog with no file.
void close_boxes_for_quit();

} // namespace tessaroll
