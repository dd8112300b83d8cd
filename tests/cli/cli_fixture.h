#pragma once

#include "cli/cli.h"
#include "fake_platform.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tessaroll::testing {

using Rows = std::vector<std::vector<std::string>>;

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::vector<std::string> lines_of(const std::string& text);

// A small register of three licences in a temporary folder, and run_cli over fakes.
//   1 Photoshop 24.1, Adobe, subscription (10 monthly), expired 2020-03-01, notes on two lines
//   2 Sketch, no publisher, subscription (25.5 annually), attachment receipt.pdf
//   3 App License, Acme, lifetime (0), no platform, expired 2019-12-31
class CliTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string db = dir.file("tsr_licenses.db");
    FakeFacts facts;
    FakeSettings settings;
    FakeAuthenticator auth;
    std::deque<std::string> input;    // lines of standard input
    std::vector<std::string> prompts; // asked for each line read
    FakeKeyring keyring;

    void SetUp() override;
    // A fresh copy of the register above.
    void reset();

    CliResult run(const std::vector<std::string>& arguments);

    void exec(const std::string& sql);
    // Every column as text; NULL reads "<null>".
    Rows rows(const std::string& sql);
    // The whole table, to show that a command changed nothing.
    Rows snapshot() { return rows("SELECT * FROM licenses ORDER BY id"); }

    void turn_touch_id_on() {
        settings.file_exists = true;
        settings.values["TouchID"] = 1;
    }
};

} // namespace tessaroll::testing
