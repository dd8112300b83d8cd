#pragma once

#include "cli/cli.h"
#include "cli/command_line.h"

#include <string>

namespace tessaroll {

// What a command works with once the database has been prepared.
struct CommandContext {
    const Invocation& invocation;
    CliEnvironment& environment;
    const std::string& database_path;
};

} // namespace tessaroll
