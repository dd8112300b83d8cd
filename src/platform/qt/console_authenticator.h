#pragma once

#include "platform/authenticator.h"

#include <memory>

namespace tessaroll {

// Fingerprint authentication through fprintd for a program without windows: no prompt of its
// own (the caller prints the reason), only QtCore and QtDBus. The Qt core application it needs
// is made on first use, so that commands without the gate never start one.
class ConsoleAuthenticator final : public Authenticator {
  public:
    ConsoleAuthenticator();
    ~ConsoleAuthenticator() override;
    ConsoleAuthenticator(const ConsoleAuthenticator&) = delete;
    ConsoleAuthenticator& operator=(const ConsoleAuthenticator&) = delete;

    bool available() override;
    // Waits until the reader answers; the reason is not shown.
    bool evaluate(const std::string& reason) override;

  private:
    struct Core;
    void start_core();
    std::unique_ptr<Core> core_;
};

} // namespace tessaroll
