#pragma once

#include <string>

namespace tessaroll {

// Biometric authentication (a fingerprint on Linux).
class Authenticator {
  public:
    virtual ~Authenticator() = default;
    virtual bool available() = 0;
    // Shows the reason with a Cancel button and waits for the answer.
    virtual bool evaluate(const std::string& reason) = 0;
};

} // namespace tessaroll
