#include "platform/key_names.h"

#include <string_view>

namespace tessaroll {

namespace {

struct Symbol {
    std::string_view utf8;
    std::string_view name;
};

// The command key is Ctrl on Linux; the control key then has no other name than Meta.
constexpr Symbol modifiers[] = {{"⇧", "Shift"}, {"⌘", "Ctrl"}, {"⌥", "Alt"}, {"⌃", "Meta"}};
constexpr Symbol arrows[] = {{"↑", "Up"}, {"↓", "Down"}, {"←", "Left"}, {"→", "Right"}};

template <std::size_t N> const Symbol* symbol_at(std::string_view text, const Symbol (&symbols)[N]) {
    for (const Symbol& symbol : symbols)
        if (text.starts_with(symbol.utf8))
            return &symbol;
    return nullptr;
}

} // namespace

std::string shown_key_names(const std::string& text) {
    std::string shown;
    std::string_view rest = text;
    while (!rest.empty()) {
        if (!symbol_at(rest, modifiers)) {
            shown += rest.front();
            rest.remove_prefix(1);
            continue;
        }
        while (const Symbol* modifier = symbol_at(rest, modifiers)) {
            shown.append(modifier->name).append("+");
            rest.remove_prefix(modifier->utf8.size());
        }
        if (const Symbol* arrow = symbol_at(rest, arrows)) {
            shown.append(arrow->name);
            rest.remove_prefix(arrow->utf8.size());
        } else if (!rest.empty() && static_cast<unsigned char>(rest.front()) < 0x80 && rest.front() > ' ') {
            shown += rest.front();
            rest.remove_prefix(1);
        } else {
            shown.pop_back(); // modifiers without a key: no "+" after the last
        }
    }
    return shown;
}

} // namespace tessaroll
