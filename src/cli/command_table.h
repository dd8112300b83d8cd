#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessaroll {

struct CommandContext;

// What follows a command's name: a licence ID, a FILE, both in that order, an ID and
// COLUMN=VALUE assignments, or words the command reads itself (an action and its values).
enum class Operand { none, id, file, id_and_file, id_and_assignments, words };

// Whether --reveal is taken: never, always, or only beside --json.
enum class Reveal { no, yes, with_json };

// What a command does with the register, and so how it is prepared: one that only reads opens it
// once as it is (made only when missing; its layout brought up to date); one that writes is first
// prepared as the application's start-up prepares it, integrity check included; the copy of the
// whole file needs neither.
enum class Access { reads, writes, copies };

// One command of tessaroll-cli: how it is parsed, run, summed up after a usage error and
// described by --help (and so by the manual page and the shell completion).
struct CommandSpec {
    std::string_view name;
    Operand operand = Operand::none;
    bool filters = false;       // --search and one of --category, --license-type, --app-type
    Reveal reveal = Reveal::no; // --reveal
    bool yes = false;           // --yes
    bool json = false;          // --json
    bool dry_run = false;       // --dry-run
    bool days = false;          // --days N
    bool renewal = false;       // --on DATE, --price AMOUNT, --currency CODE, --until DATE
    bool months = false;        // --months N
    bool rate_day = false;      // --on DATE
    bool sync = false;          // --folder DIR, --passphrase-fd N and --change-passphrase
    Access access = Access::reads;
    std::string_view options = {};     // the options as the synopsis shows them
    const char* description = nullptr; // the --help description (N_), its lines ended by "\n"
    // The exit status: 0, 1, or 2 for a command line the register shows to be wrong.
    int (*run)(const CommandContext& context) = nullptr;
};

// Every command, in the order --help lists them.
std::span<const CommandSpec> command_table();

// The names of the commands that write, in --help's order, separated by ", ".
std::string writing_command_names();

// Nothing for a name that is no command.
const CommandSpec* find_command(std::string_view name);

// The name, its operands and its options: "attach ID FILE", "show ID [--reveal]".
std::string synopsis(const CommandSpec& command);

} // namespace tessaroll
