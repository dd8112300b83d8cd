#pragma once

#include "cli/assignments.h"
#include "platform/authenticator.h"
#include "platform/facts.h"
#include "platform/keyring.h"
#include "platform/settings.h"

#include <ostream>
#include <string>
#include <vector>

namespace tessaroll {

// What tessaroll-cli runs with: the platform's facts, and the settings and the authenticator,
// which only the commands behind the fingerprint gate (and expiring, for its number of days)
// consult; messages are printed.
struct CliEnvironment {
    const Facts& facts;
    Settings& settings;
    Authenticator& auth;
    std::string default_database_path;
    std::ostream& out;
    std::ostream& err;
    // Standard input, for the values set must not take from the command line.
    ValueReader read_value = {};
    // Where the sync folder's key is remembered; none: the passphrase is asked each time.
    Keyring* keyring = nullptr;
};

// Runs one command line (ARGUMENTS without the program name); returns the exit status:
// 0 success, 1 failure, 2 usage error.
int run_cli(const std::vector<std::string>& arguments, CliEnvironment& environment);

} // namespace tessaroll
