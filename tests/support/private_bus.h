#pragma once

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaroll::testing {

// A dbus-daemon of the test program's own, its address in VARIABLE (DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS) from SetUp on. One for the whole program: Qt keeps the connection it
// makes on first use, so the address must be set before that.
class PrivateBus : public ::testing::Environment {
  public:
    explicit PrivateBus(std::string variable) : variable_(std::move(variable)) {}
    void SetUp() override;
    void TearDown() override;
    // Whether the bus runs and python3-dbusmock is there to stand in for a service on it.
    bool ready() const;

  private:
    std::string variable_;
    TempDir dir_;
    int daemon_ = -1;
};

} // namespace tessaroll::testing
