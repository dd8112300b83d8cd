#pragma once

#include <string>

namespace tessaroll {

enum class IconKind { stop, caution, note, app };

// A message box as the application shows it, and as the command line prints it.
struct Message {
    std::string title;
    std::string text;
    IconKind icon = IconKind::app;
    int sound = 0;     // the system sound played with it (11 or 22); 0 for none
    bool raise = true; // the application's windows come to the front first
    bool operator==(const Message&) const = default;
};

} // namespace tessaroll
