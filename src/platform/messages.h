#pragma once

#include <string>

namespace tessaroll {

enum class IconKind { stop, caution, note, app };

// Modal message boxes. Every call returns only once the user has answered.
class Messages {
  public:
    virtual ~Messages() = default;
    virtual void show_message(const std::string& title, const std::string& text, IconKind icon) = 0;
    // Yes and No buttons; true only for Yes.
    virtual bool ask_yes_no(const std::string& title, const std::string& text, IconKind icon) = 0;
    // Application icon and custom buttons; an empty second text means one button.
    // Returns 1 when the first button was pressed, 2 for the second.
    virtual int alert_with_buttons(const std::string& title, const std::string& text, int default_button,
                                   const std::string& first_button, const std::string& second_button) = 0;
};

} // namespace tessaroll
