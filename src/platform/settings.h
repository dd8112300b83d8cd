#pragma once

#include <optional>
#include <string>

namespace tessaroll {

// "$XDG_CONFIG_HOME/com.ovel.Tessaroll.conf", else under "$HOME/.config".
std::string settings_path_from_environment();

// What read_text gives for a key that is there with a value that cannot be read.
inline constexpr const char* unreadable_value = "(a value that cannot be read)";

// The user defaults of the application.
class Settings {
  public:
    virtual ~Settings() = default;
    // Whether the preferences file exists yet (false on a first run).
    virtual bool exists() const = 0;
    // Why what stands at the file's path cannot be read as preferences (not a regular file, no
    // permission, not in the file's format); nothing when it can, or when nothing is there.
    virtual std::optional<std::string> unreadable() const = 0;
    // The value stored under KEY as the file writes it; nothing when the key is absent. A key
    // whose value cannot be read reads as unreadable_value. What it means is for the readers in
    // preference_values.h to say.
    virtual std::optional<std::string> read_text(const std::string& key) const = 0;
    virtual void write_int(const std::string& key, int value) = 0;
    virtual void write_text(const std::string& key, const std::string& value) = 0;
    // Writes what was set to the file; false when the file could not be written.
    virtual bool sync() = 0;
    // The file, as the user would look for it.
    virtual std::string location() const = 0;
};

} // namespace tessaroll
