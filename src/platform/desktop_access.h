#pragma once

#include "platform/authenticator.h"
#include "platform/keyring.h"
#include "platform/settings.h"

namespace tessaroll {

// The desktop as the command line needs it: the preferences file, the fingerprint reader and the keyring. The
// command line loads it only when a command asks for either, so that the others never load the
// desktop's libraries.
class DesktopAccess {
  public:
    virtual ~DesktopAccess() = default;
    virtual Settings& settings() = 0;
    virtual Authenticator& authenticator() = 0;
    virtual Keyring& keyring() = 0;
};

// The function the desktop module exports: the access for the preferences file at SETTINGS_PATH.
using OpenDesktopAccess = DesktopAccess* (*)(const char* settings_path);
inline constexpr const char* open_desktop_access_symbol = "tessaroll_open_desktop_access";

} // namespace tessaroll
