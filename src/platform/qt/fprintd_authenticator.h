#pragma once

#include "platform/authenticator.h"

#include <chrono>

namespace tessaroll {

// Fingerprint authentication through fprintd on the system bus (net.reactivated.Fprint).
class FprintdAuthenticator final : public Authenticator {
  public:
    // SILENCE_LIMIT: how long the reader may say nothing (30 seconds; tests give less).
    explicit FprintdAuthenticator(std::chrono::milliseconds silence_limit = fingerprint_silence_limit);
    // A default reader with at least one finger enrolled for this user.
    bool available() override;
    // Claims the reader and verifies any enrolled finger while a small window shows the reason
    // and a Cancel button; accepted only for a match. The window closes by itself when the
    // service leaves or the reader stays silent, and the program's other windows are served
    // meanwhile; why a check failed other than by a finger or Cancel goes to the log.
    Verdict evaluate(const std::string& reason) override;

  private:
    std::chrono::milliseconds silence_limit_;
};

} // namespace tessaroll
