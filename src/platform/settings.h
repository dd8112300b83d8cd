#pragma once

#include <string>

namespace tessaroll {

// The user defaults of the application.
class Settings {
  public:
    virtual ~Settings() = default;
    // Whether the preferences file exists yet (false on a first run).
    virtual bool exists() const = 0;
    // MISSING when the key is absent or holds no whole number.
    virtual int read_int(const std::string& key, int missing) const = 0;
    virtual void write_int(const std::string& key, int value) = 0;
    // Writes what was set to the file; false when the file could not be written.
    virtual bool sync() = 0;
    // The file, as the user would look for it.
    virtual std::string location() const = 0;
};

} // namespace tessaroll
