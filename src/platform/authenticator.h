#pragma once

#include <chrono>
#include <string>

namespace tessaroll {

// How long a reader may report nothing before a check gives up on it.
inline constexpr std::chrono::milliseconds fingerprint_silence_limit = std::chrono::seconds(30);

// The answer of one authentication: accepted, or refused with the reason a user is told.
struct Verdict {
    bool accepted = false;
    std::string why; // empty when accepted
    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// Biometric authentication (a fingerprint on Linux).
class Authenticator {
  public:
    virtual ~Authenticator() = default;
    virtual bool available() = 0;
    // Shows the reason with a Cancel button and waits for the answer, which always comes: a
    // service that leaves or a reader that stays silent refuses.
    virtual Verdict evaluate(const std::string& reason) = 0;
};

} // namespace tessaroll
