#include "platform/key_names.h"

#include <gtest/gtest.h>

namespace tessaroll {
namespace {

TEST(KeyNames, SymbolsAreShownTheLinuxWay) {
    const std::pair<const char*, const char*> cases[] = {
        {"Add License (⌘N)", "Add License (Ctrl+N)"},
        {"⇧⌘D - Duplicate the selected License", "Shift+Ctrl+D - Duplicate the selected License"},
        {"⇧⌘↑ - Jump to first License entry\n⇧⌘↓ - Jump to last",
         "Shift+Ctrl+Up - Jump to first License entry\n"
         "Shift+Ctrl+Down - Jump to last"},
        {"⌘Q - Quit Tessaroll\n\r", "Ctrl+Q - Quit Tessaroll\n\r"},
        {"⌥⌘←", "Alt+Ctrl+Left"},
        {"a lone ⌘ sign", "a lone Ctrl sign"},
        {"no keys here: ↑ ✓ 📎", "no keys here: ↑ ✓ 📎"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(shown_key_names(text), shown) << text;
}

} // namespace
} // namespace tessaroll
