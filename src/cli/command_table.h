#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessaroll {

struct CommandContext;

// What follows a command's name: a licence ID, a FILE, or both in that order.
enum class Operand { none, id, file, id_and_file };

// One command of tessaroll-cli: how it is parsed, run, summed up after a usage error and
// described by --help (and so by the manual page and the shell completion).
struct CommandSpec {
    std::string_view name;
    Operand operand = Operand::none;
    bool filters = false;                    // --search and one of --category, --license-type, --app-type
    bool reveal = false;                     // --reveal
    bool yes = false;                        // --yes
    std::string_view options;                // the options as the synopsis shows them
    std::span<const std::string_view> lines; // the --help description, one entry a line
    int (*run)(const CommandContext& context) = nullptr; // the exit status: 0 or 1
};

// Every command, in the order --help lists them.
std::span<const CommandSpec> command_table();

// Nothing for a name that is no command.
const CommandSpec* find_command(std::string_view name);

// The name, its operands and its options: "attach ID FILE", "show ID [--reveal]".
std::string synopsis(const CommandSpec& command);

} // namespace tessaroll
