#pragma once

#include "base/translation.h"
#include "platform/authenticator.h"

#include <string>

namespace tessaroll {

class Settings;

// The user-defaults key of the preference that turns the gate on (0 or 1).
inline constexpr const char* touch_id_key = "TouchID";

inline constexpr const char* sensitive_access_reason = N_("Authenticate to access sensitive data");

// The preference as both programs read it: off without a file or without the key, on and off as
// flag_value reads them, and on for any other value or a file that cannot be read or parsed
// (anything but a regular file at its path included), with one line for the log that names the
// file and the value or the reason.
struct TouchIdPreference {
    bool on = false;
    std::string not_understood; // empty when the value was understood
};
TouchIdPreference touch_id_preference(const Settings& settings);

// One biometric authentication with the reason text; no success is remembered.
Verdict authenticate_sensitive_access(Authenticator& auth);

// Guarded commands run only when this answers true: at once with the
// preference off, after a successful authentication with it on.
bool fingerprint_allows(bool preference_on, Authenticator& auth);

} // namespace tessaroll
