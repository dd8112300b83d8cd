#pragma once

#include "cli/assignments.h"
#include "store/search.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaroll {

// One parsed command line of tessaroll-cli.
struct Invocation {
    std::string database_path; // empty: the application's own database
    std::string command;       // "list", "show", ...; empty with --help or --version
    bool help = false;
    bool version = false;
    std::int64_t id = -1;
    std::string file;
    std::string search;
    FilterSegment filter_segment = FilterSegment::category;
    std::string filter_value; // empty: no filter
    bool reveal = false;
    bool yes = false;
    bool json = false;
    bool dry_run = false;
    int days = -1; // -1: the preference decides
    // A renewal's day paid, price, currency and new expiry date; empty: the licence's own.
    std::string renewed_on;
    std::optional<double> price;
    std::string currency;
    std::string until;
    int months = 12;                // how far the spending looks back and ahead
    std::string folder;             // sync --folder; empty: the preference
    int passphrase_fd = -1;         // sync --passphrase-fd; -1: the keyring, else the terminal
    bool change_passphrase = false; // sync --change-passphrase
    std::vector<Assignment> assignments;
    std::vector<std::string> words; // a command's own words (rate set USD 0.92)
};

struct UsageError {
    std::string message; // one line, without the program name
};

// ARGUMENTS exclude the program name.
std::variant<Invocation, UsageError> parse_command_line(const std::vector<std::string>& arguments);

// The synopsis printed after a usage error, and the whole --help text, in the user's language.
std::string usage_text();
std::string help_text();

} // namespace tessaroll
