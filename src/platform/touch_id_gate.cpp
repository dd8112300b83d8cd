#include "platform/touch_id_gate.h"

#include "platform/authenticator.h"

namespace tessaroll {

bool authenticate_sensitive_access(Authenticator& auth) {
    return auth.evaluate(sensitive_access_reason);
}

bool touch_id_gate(bool preference_on, Authenticator& auth) {
    return !preference_on || authenticate_sensitive_access(auth);
}

} // namespace tessaroll
