#pragma once

#include "cli/cli.h"
#include "cli/command_line.h"

#include <string>

namespace tessaroll {

class Connection;

// What a command works with once the database has been prepared.
struct CommandContext {
    const Invocation& invocation;
    CliEnvironment& environment;
    const std::string& database_path;
    // The register opened once, for a command that only reads it.
    const Connection* connection = nullptr;
};

} // namespace tessaroll
