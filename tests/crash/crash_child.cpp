// The program the crash tests kill: it runs one writing operation on a register and dies with
// SIGKILL just before a chosen step that changes a file (see fault_injection.h).
//
//   crash_child KILL_AT cli DB ARGUMENTS...       tessaroll-cli's command, run in this process
//   crash_child KILL_AT save DB ID CALENDAR_FILE  the editor's save: the row, then the reminder
//
// KILL_AT 0 runs to the end and prints "steps N", the number of steps the operation took.

#include "cli/cli.h"
#include "exchange/calendar_reminder.h"
#include "fake_platform.h"
#include "fault_injection.h"
#include "store/connection.h"
#include "store/records.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace tessaroll;

namespace {

int run_cli_command(const std::string& db, const std::vector<std::string>& arguments) {
    testing::FakeFacts facts;
    testing::FakeSettings settings;
    testing::FakeAuthenticator auth;
    std::ostringstream out;
    std::ostringstream err;
    CliEnvironment environment{facts, settings, auth, db, out, err};
    const int status = run_cli(arguments, environment);
    if (status != 0)
        std::cerr << err.str();
    return status;
}

// Every column of the licence changes, as when the user edits the whole form.
LicenseRecord edited(std::int64_t id) {
    LicenseRecord values;
    values.id = id;
    values.vendor = "Edited Vendor";
    values.category = "Finance";
    values.app_name = "Edited App";
    values.version = "9.9";
    values.licensee = "Edited Owner";
    values.license_key = "EDITED-KEY-0000";
    values.notes = "edited\nnotes";
    values.type = "Subscription";
    values.expiry_date = "2031-05-17";
    values.support_contact = "https://edited.example";
    values.app_type = "Driver";
    values.cost = 42.5;
    values.currency_code = "CHF";
    values.platform = "Linux";
    values.os_version = "6.1";
    values.license_interval = "Quarterly";
    values.architecture = "ARM64";
    values.calendar_enabled = 1;
    return values;
}

int save(const std::string& db, std::int64_t id, const std::string& calendar_file) {
    {
        auto connection = Connection::open(db);
        const LicenseRecord values = edited(id);
        if (!connection || find_duplicate_license(*connection, values.app_name, values.version, id) ||
            !update_license(*connection, id, values)) {
            std::cerr << "the licence could not be saved\n";
            return 1;
        }
    }
    return write_calendar_reminder(calendar_file, "Edited App", 1937520000, db) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() < 3) {
        std::cerr << "usage: crash_child KILL_AT cli|save DB ...\n";
        return 2;
    }
    testing::FaultVfs vfs; // counts the engine's steps
    testing::kill_before_step(std::strtoll(arguments[0].c_str(), nullptr, 10));
    const std::string& db = arguments[2];
    int status = 2;
    if (arguments[1] == "cli")
        status = run_cli_command(db, std::vector<std::string>(arguments.begin() + 3, arguments.end()));
    else if (arguments[1] == "save" && arguments.size() == 5)
        status = save(db, std::strtoll(arguments[3].c_str(), nullptr, 10), arguments[4]);
    std::cout << "steps " << testing::steps_taken() << '\n';
    return status;
}
