#pragma once

#include "cli/cli.h"
#include "cli/command_line.h"
#include "cli/console_seams.h"
#include "platform/platform.h"

#include <string>

namespace tessaroll {

// What a command works with once the database has been prepared.
struct CommandContext {
    const Invocation& invocation;
    CliEnvironment& environment;
    ConsoleMessages& messages;
    const Platform& platform;
    const std::string& database_path;
};

// Runs the invocation's command; returns the exit status (0 or 1).
int run_command(const CommandContext& context);

} // namespace tessaroll
