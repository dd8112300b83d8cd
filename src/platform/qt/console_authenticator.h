#pragma once

#include "platform/authenticator.h"

#include <chrono>
#include <memory>

namespace tessaroll {

// Fingerprint authentication through fprintd for a program without windows: no prompt of its
// own (the caller prints the reason), only QtCore and QtDBus. The Qt core application it needs
// is made on first use, so that commands without the gate never start one.
class ConsoleAuthenticator final : public Authenticator {
  public:
    // SILENCE_LIMIT: how long the reader may say nothing (30 seconds; tests give less).
    explicit ConsoleAuthenticator(std::chrono::milliseconds silence_limit = fingerprint_silence_limit);
    ~ConsoleAuthenticator() override;
    ConsoleAuthenticator(const ConsoleAuthenticator&) = delete;
    ConsoleAuthenticator& operator=(const ConsoleAuthenticator&) = delete;

    bool available() override;
    // Waits until the reader answers, the service leaves, the reader stays silent for the limit
    // or Ctrl+C (SIGINT) gives up; the reader is released in every case. The reason is not shown.
    Verdict evaluate(const std::string& reason) override;

  private:
    struct Core;
    void start_core();
    std::chrono::milliseconds silence_limit_;
    std::unique_ptr<Core> core_;
};

} // namespace tessaroll
