/*
 * Turns a key chord into the text a Linux menu shows: the modifiers first in a fixed order, then
 * the key's own name.
 */
#include "platform/key_names.h"

namespace tessaroll {

namespace {

std::string key_name(const Key& key) {
    switch (key.kind) {
    case Key::Kind::character:
        return std::string(1, key.character);
    case Key::Kind::up:
        return "Up";
    case Key::Kind::down:
        return "Down";
    case Key::Kind::left:
        return "Left";
    case Key::Kind::right:
        return "Right";
    }
    return {};
}

} // namespace

// {Modifiers::shift | Modifiers::command, Key::letter('D')} gives "Shift+Ctrl+D"; with no
// modifiers only the key name remains.
std::string key_chord_text(const KeyChord& chord) {
    std::string text;
    if (holds(chord.modifiers, Modifiers::alt))
        text += "Alt+";
    if (holds(chord.modifiers, Modifiers::shift))
        text += "Shift+";
    if (holds(chord.modifiers, Modifiers::command))
        text += "Ctrl+";
    return text + key_name(chord.key);
}

} // namespace tessaroll
