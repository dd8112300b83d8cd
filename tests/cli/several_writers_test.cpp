// The command line beside other writers: nothing it reports as done was undone by another, and
// nothing another did is undone by it.

#include "child_process.h"
#include "cli_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tessaroll::testing {
namespace {

using SeveralWriters = CliTest;

TEST_F(SeveralWriters, ALicenceDeletedWhileTheFingerprintIsAwaitedIsSaidToBeGone) {
    turn_touch_id_on();
    const std::vector<std::vector<std::string>> commands = {{"set", "1", "notes=typed"}, {"delete", "1"}};
    for (const auto& command : commands) {
        reset();
        auth.answers = {true};
        auth.while_waiting = [this] { exec("DELETE FROM licenses WHERE id=1"); };
        const CliResult result = run(command);
        EXPECT_EQ(result.status, 1) << command[0];
        EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), "tessaroll-cli: No license has the id 1.\n")
            << command[0];
        EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses WHERE id=1"), (Rows{{"0"}})) << command[0];
    }
}

TEST_F(SeveralWriters, SetKeepsTheColumnsAnotherWriterChangedMeanwhile) {
    turn_touch_id_on();
    auth.answers = {true};
    auth.while_waiting = [this] { exec("UPDATE licenses SET version='25.0', license_key='NEW' WHERE id=1"); };
    EXPECT_EQ(run({"set", "1", "notes=renewed"}).status, 0);
    EXPECT_EQ(rows("SELECT version, license_key, notes FROM licenses WHERE id=1"),
              (Rows{{"25.0", "NEW", "renewed"}}));
}

// Two processes that each set one column of one licence many times, and a third that looks at
// the licence all the while: each column only ever moves forward, and both end at their last value.
TEST(SeveralProcesses, TwoLoopsOfSetOnOneLicenceLoseNoChange) {
    TempDir dir;
    const std::string db = dir.file("tsr_licenses.db");
    const std::string cli = TESSAROLL_CLI_BINARY;
    const int rounds = 40;
    std::ostringstream script;
    script << "export HOME='" << dir.path() << "' XDG_CONFIG_HOME='" << dir.file("config") << "'\n"
           << "cli='" << cli << "'; db='" << db << "'\n"
           << "\"$cli\" --db \"$db\" add >/dev/null || exit 9\n"
           << "loop() { for i in $(seq 1 " << rounds << "); do "
           << "\"$cli\" --db \"$db\" set 1 \"$1=$i\" >/dev/null 2>>'" << dir.file("errors")
           << "' || echo \"fail $1 $i\"; "
           << "done; }\n"
           << "loop vendor & a=$!; loop notes & b=$!\n"
           << "while kill -0 $a 2>/dev/null || kill -0 $b 2>/dev/null; do "
           << "\"$cli\" --db \"$db\" show 1 | grep -E '^(vendor|notes): ' | tr '\\n' ' '; echo; done\n"
           << "wait $a $b\n"
           << "\"$cli\" --db \"$db\" show 1 | grep -E '^(vendor|notes): ' | tr '\\n' ' '; echo\n";
    int status = -1;
    const std::string output = shell_output(
        "sh -c '" +
            [&] {
                std::string quoted;
                for (const char c : script.str())
                    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                return quoted;
            }() +
            "'",
        status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("fail"), std::string::npos) << output << read_file(dir.file("errors"));

    // Each sample reads "vendor: V notes: N "; an empty column reads as 0.
    int last_vendor = 0;
    int last_notes = 0;
    int samples = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto column = [&line](const std::string& name) {
            const auto at = line.find(name + ": ");
            return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + name.size() + 2);
        };
        const int vendor = column("vendor");
        const int notes = column("notes");
        EXPECT_GE(vendor, last_vendor) << "reverted: " << line;
        EXPECT_GE(notes, last_notes) << "reverted: " << line;
        last_vendor = vendor;
        last_notes = notes;
        ++samples;
    }
    EXPECT_GT(samples, 1);
    EXPECT_EQ(last_vendor, rounds);
    EXPECT_EQ(last_notes, rounds);
}

} // namespace
} // namespace tessaroll::testing
