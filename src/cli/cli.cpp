#include "cli/cli.h"

#include "base/translation.h"
#include "build_config.h"
#include "cli/command_line.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/output_text.h"
#include "exchange/restore.h"
#include "store/connection.h"
#include "store/report_queries.h"
#include "store/schema.h"

#include <sys/stat.h>

#include <filesystem>

namespace tessaroll {

namespace {

// Whether the prepared database can be read at all, so that an unreadable register is
// reported instead of looking empty.
bool register_readable(const std::string& database_path, std::string& why) {
    auto connection = Connection::open(database_path);
    if (!connection) {
        struct stat info {};
        const bool regular = stat(database_path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
        // TRANSLATORS: why a path cannot be used
        why = regular ? tr("the database cannot be opened") : tr("not a regular file");
        return false;
    }
    if (!read_license_count(*connection)) {
        why = connection->error_message();
        return false;
    }
    return true;
}

int cannot_read(CliEnvironment& environment, const std::string& database_path, const std::string& why) {
    // TRANSLATORS: %1 is the database file, %2 the reason
    const char* pattern = tr("cannot read the licences in %1: %2");
    environment.err << "tessaroll-cli: " << single_line(fill(pattern, {database_path, why})) << '\n';
    return 1;
}

} // namespace

int run_cli(const std::vector<std::string>& arguments, CliEnvironment& environment) {
    const auto parsed = parse_command_line(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        environment.err << "tessaroll-cli: " << single_line(error->message) << '\n' << usage_text();
        return 2;
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
    if (invocation.help) {
        environment.out << help_text();
        return 0;
    }
    if (invocation.version) {
        environment.out << "tessaroll-cli " << app_version << '\n';
        return 0;
    }

    const std::string database_path =
        invocation.database_path.empty() ? environment.default_database_path : invocation.database_path;
    const CommandSpec& command = *find_command(invocation.command);
    // Standard output of a --json run holds the document alone.
    std::ostream& notices = invocation.json ? environment.err : environment.out;
    remove_stale_restore_files(database_path);
    switch (command.access) {
    case Access::copies:
        return command.run({invocation, environment, database_path});
    case Access::writes: {
        const Outcome<> bootstrapped = bootstrap_database(database_path);
        const Outcome<> checked = check_database_integrity(database_path);
        if (const auto told = preparation_message(bootstrapped, checked))
            print_message(notices, environment.err, *told);
        std::string why;
        if (!register_readable(database_path, why))
            return cannot_read(environment, database_path, why);
        return command.run({invocation, environment, database_path});
    }
    case Access::reads:
        break;
    }
    // A register that is not there yet is made, as for any other command; one that is, is read as
    // it is, on one connection and without reading every page first.
    std::error_code error;
    if (std::filesystem::file_size(database_path, error) == 0 || error) {
        if (const Outcome<> made = bootstrap_database(database_path); made.message())
            print_message(notices, environment.err, *made.message());
    }
    Reason why;
    auto connection = Connection::open(database_path, &why);
    if (!connection)
        return cannot_read(environment, database_path, why.text);
    if (const Outcome<> prepared = prepare_to_read(*connection); prepared.message())
        print_message(notices, environment.err, *prepared.message());
    return command.run({invocation, environment, database_path, &*connection});
}

} // namespace tessaroll
