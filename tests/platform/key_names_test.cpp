/*
 * Checks how key_chord_text spells chords: modifiers come out as Alt, Shift, Ctrl in that order
 * whatever order they were combined in, the command modifier reads Ctrl, letters come out upper
 * case, and a chord with no modifiers is just its key.
 */
#include "platform/key_names.h"

#include <gtest/gtest.h>

namespace tessaroll {
namespace {

TEST(KeyNames, ChordsAreWrittenTheLinuxWay) {
    const std::pair<KeyChord, const char*> cases[] = {
        {{Modifiers::command, Key::letter('N')}, "Ctrl+N"},
        {{Modifiers::command, Key::letter('q')}, "Ctrl+Q"},
        {{Modifiers::shift | Modifiers::command, Key::letter('D')}, "Shift+Ctrl+D"},
        {{Modifiers::command | Modifiers::shift, Key::up}, "Shift+Ctrl+Up"},
        {{Modifiers::shift | Modifiers::command, Key::down}, "Shift+Ctrl+Down"},
        {{Modifiers::alt | Modifiers::command, Key::left}, "Alt+Ctrl+Left"},
        {{Modifiers::alt | Modifiers::shift | Modifiers::command, Key::right}, "Alt+Shift+Ctrl+Right"},
        {{Modifiers::none, Key::letter('7')}, "7"},
    };
    for (const auto& [chord, text] : cases)
        EXPECT_EQ(key_chord_text(chord), text) << text;
}

} // namespace
} // namespace tessaroll
