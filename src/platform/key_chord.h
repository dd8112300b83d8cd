#pragma once

namespace tessaroll {

// The keys held down with another. Command is the key a desktop uses for application commands:
// Ctrl on Linux.
enum class Modifiers : unsigned char { none = 0, command = 1, shift = 2, alt = 4 };

constexpr Modifiers operator|(Modifiers a, Modifiers b) {
    return Modifiers(static_cast<unsigned char>(a) | static_cast<unsigned char>(b));
}

constexpr bool holds(Modifiers set, Modifiers one) {
    return (static_cast<unsigned char>(set) & static_cast<unsigned char>(one)) != 0;
}

// The key pressed with the modifiers: a letter or a digit, or an arrow.
struct Key {
    enum class Kind : unsigned char { character, up, down, left, right };
    Kind kind = Kind::character;
    char character = 0; // 'A' to 'Z' or '0' to '9' when kind is character

    static constexpr Key letter(char c) {
        return {Kind::character, c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c};
    }
    static const Key up;
    static const Key down;
    static const Key left;
    static const Key right;

    friend constexpr bool operator==(const Key&, const Key&) = default;
};

inline constexpr Key Key::up{Key::Kind::up};
inline constexpr Key Key::down{Key::Kind::down};
inline constexpr Key Key::left{Key::Kind::left};
inline constexpr Key Key::right{Key::Kind::right};

// A shortcut as the user presses it, such as {Modifiers::shift | Modifiers::command, Key::letter('D')}.
struct KeyChord {
    Modifiers modifiers = Modifiers::none;
    Key key;

    friend constexpr bool operator==(const KeyChord&, const KeyChord&) = default;
};

} // namespace tessaroll
