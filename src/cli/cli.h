#pragma once

#include "platform/authenticator.h"
#include "platform/facts.h"
#include "platform/services.h"
#include "platform/settings.h"

#include <ostream>
#include <string>
#include <vector>

namespace tessaroll {

// What tessaroll-cli runs with. Message boxes and file dialogs are the command line's own
// (printed boxes, the FILE argument); the rest are the platform's seams. The settings and
// the authenticator are consulted only by the commands behind the fingerprint gate.
struct CliEnvironment {
    Services& services;
    const Facts& facts;
    Settings& settings;
    Authenticator& auth;
    std::string default_database_path;
    std::ostream& out;
    std::ostream& err;
};

// Runs one command line (ARGUMENTS without the program name); returns the exit status:
// 0 success, 1 failure, 2 usage error.
int run_cli(const std::vector<std::string>& arguments, CliEnvironment& environment);

} // namespace tessaroll
