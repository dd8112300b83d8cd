#pragma once

#include "platform/authenticator.h"

namespace tessaroll {

// Fingerprint authentication through fprintd on the system bus (net.reactivated.Fprint).
class FprintdAuthenticator final : public Authenticator {
  public:
    // A default reader with at least one finger enrolled for this user.
    bool available() override;
    // Claims the reader and verifies any enrolled finger while a small window shows the reason
    // and a Cancel button; true only for a match.
    bool evaluate(const std::string& reason) override;
};

} // namespace tessaroll
