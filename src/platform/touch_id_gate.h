#pragma once

namespace tessaroll {

class Authenticator;
class Messages;

// The user-defaults key of the preference that turns the gate on (0 or 1).
inline constexpr const char* touch_id_key = "TouchID";

inline constexpr const char* sensitive_access_reason = "Authenticate to access sensitive data";

// One biometric authentication with the reason text; no success is remembered.
bool authenticate_sensitive_access(Authenticator& auth);

// Guarded commands run only when this answers true: at once with the
// preference off, after a successful authentication with it on.
bool touch_id_gate(bool preference_on, Authenticator& auth);

} // namespace tessaroll
