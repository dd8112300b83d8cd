/*
 * Checks the fingerprint gate in front of sensitive commands and the command line's handling of
 * bad input, help and version, then tests the escaping of output values and the formatting of
 * costs on their own. The gate tests script the fixture's auth double with answers and read back
 * the reasons it was asked with, so each command is seen refused, then run, with one prompt per
 * run. The settings double turns the gate's preference on, off or leaves its file absent. Bad
 * input must cost nothing: no output, no change to the rows and no fingerprint prompt.
 */
#include "build_config.h"
#include "cli/command_line.h"
#include "cli/output_text.h"
#include "cli_fixture.h"

#include <filesystem>
#include <functional>

namespace tessaroll::testing {
namespace {

// Adds a row count read straight from the licences table, used to see whether a delete ran.
class Gate : public CliTest {
  protected:
    std::string count() { return rows("SELECT COUNT(*) FROM licenses")[0][0]; }
};

// Each gated command runs twice: the first evaluation is refused and must leave no trace, the
// second is accepted and must do the command's work.
TEST_F(Gate, EveryGatedCommandIsRefusedThenRunsAfterAcceptance) {
    const std::string csv = dir.file("f.csv");
    const std::string json = dir.file("f.json");
    const std::string copy = dir.file("f.db");
    const std::string saved = dir.file("f.pdf");
    const std::string backup = dir.file("backup.db");
    // The backup is made before the gate is turned on, so restore has a file to read and making it
    // asks nothing.
    ASSERT_EQ(run({"backup", backup}).status, 0);
    const std::string our_csv = dir.file("ours.csv");
    const std::string our_json = dir.file("ours.json");
    exec("UPDATE licenses SET expiry_date = '2030-06-30' WHERE id = 2"); // a subscription an import takes
    // The files for the two imports are also written while the gate is still off.
    ASSERT_EQ(run({"export-csv", our_csv}).status, 0);
    ASSERT_EQ(run({"export-json", our_json}).status, 0);
    // An import that ran reports updated rows; a refused one prints nothing at all.
    const auto imported = [](const CliResult& r) { return r.out.find(" updated") != std::string::npos; };
    // Restore keeps the register it replaces under this name, so the file's existence shows that
    // restore ran.
    const std::string kept = db + ".before-restore-20250131-140509";
    const struct {
        std::vector<std::string> arguments;
        // Each predicate looks at output, rows or files to tell whether the command did its work.
        std::function<bool(const CliResult&)> ran;
    } cases[] = {
        {{"show", "1", "--reveal"},
         [](const CliResult& r) { return r.out.find("license_key: PS-KEY-1\n") != std::string::npos; }},
        {{"list", "--json", "--reveal"},
         [](const CliResult& r) { return r.out.find("\"PS-KEY-1\"") != std::string::npos; }},
        {{"set", "1", "notes=gated"},
         [this](const CliResult&) { return rows("SELECT notes FROM licenses WHERE id=1")[0][0] == "gated"; }},
        {{"delete", "2"}, [this](const CliResult&) { return count() == "2"; }},
        {{"delete-all", "--yes"}, [this](const CliResult&) { return count() == "0"; }},
        {{"export-csv", csv}, [&](const CliResult&) { return std::filesystem::exists(csv); }},
        {{"export-json", json}, [&](const CliResult&) { return std::filesystem::exists(json); }},
        {{"backup", copy}, [&](const CliResult&) { return std::filesystem::exists(copy); }},
        {{"restore", backup}, [&](const CliResult&) { return std::filesystem::exists(kept); }},
        {{"import-csv", our_csv}, imported},
        {{"import-json", our_json}, imported},
        {{"save-attachment", "2", saved},
         [&](const CliResult&) {
             // Licence 2's attachment holds these bytes in the fixture, so a saved file with other
             // content would not count.
             return std::filesystem::exists(saved) && read_file(saved) == "receipt bytes";
         }},
    };
    // Turned on after the setup runs above, so only the cases below meet the gate.
    turn_touch_id_on();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        // Each case starts from reset(), so an earlier delete or restore does not change what the
        // next one finds.
        reset();
        // Answers are used in order: the first run is refused, the second accepted.
        auth.answers = {false, true};
        auth.reasons.clear();

        const Rows before = snapshot();
        const CliResult refused = run(c.arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        // The prompt is printed before the refusal, so a refused run still shows what it asked
        // for.
        EXPECT_EQ(refused.err, "Authenticate to access sensitive data\n"
                               "tessaroll-cli: refused: the fingerprint was not accepted\n");
        EXPECT_FALSE(c.ran(refused));
        EXPECT_EQ(snapshot(), before);

        const CliResult accepted = run(c.arguments);
        EXPECT_EQ(accepted.status, 0) << accepted.err;
        EXPECT_EQ(accepted.err, "Authenticate to access sensitive data\n");
        EXPECT_TRUE(c.ran(accepted));
        // Exactly two evaluations across both runs, one each, with the same reason text.
        EXPECT_EQ(auth.reasons, (std::vector<std::string>(2, "Authenticate to access sensitive data")));
    }
}

// With no reader the gate refuses before any evaluation, and the export never creates its file.
TEST_F(Gate, NoReaderRefusesWithoutAsking) {
    turn_touch_id_on();
    auth.is_available = false; // an evaluation would throw: none is scripted
    const CliResult result = run({"export-csv", dir.file("f.csv")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Authenticate to access sensitive data\n"
              "tessaroll-cli: refused: no fingerprint reader with an enrolled finger is available\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("f.csv")));
}

// Commands that show only masked data, or add, duplicate or detach, must run without a prompt
// while the preference is on.
TEST_F(Gate, UngatedCommandsAndAnOffPreferenceNeverAsk) {
    turn_touch_id_on();
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"show", "1"},
                                                      {"list"},
                                                      {"duplicate", "1"},
                                                      {"detach", "2"},
                                                      {"expired"},
                                                      {"analytics"},
                                                      {"list", "--json"},
                                                      {"show", "1", "--json"},
                                                      {"expired", "--json"},
                                                      {"expiring", "--json"},
                                                      {"analytics", "--json"},
                                                      {"add"}})
        EXPECT_EQ(run(arguments).status, 0) << arguments[0];

    // A preference of 0 lets the gated delete run without asking.
    settings.values["TouchID"] = 0;
    EXPECT_EQ(run({"delete", "1"}).status, 0);
    settings.file_exists = false; // a first run: no preferences file yet
    // A stored 1 counts for nothing while the preferences file is absent, so the backup runs
    // ungated.
    settings.values["TouchID"] = 1;
    EXPECT_EQ(run({"backup", dir.file("b.db")}).status, 0);
    // Checks at once that no run in this test asked for a fingerprint.
    EXPECT_TRUE(auth.reasons.empty());
}

// Usage errors exit 2 and are followed by the usage text; errors about a licence or a file exit 1
// with one line only.
TEST_F(CliTest, BadInputIsAOneLineErrorWithTheRightStatusAndNothingWritten) {
    // The status tells a missing licence, 1, from a malformed command line, 2; a twenty-digit id,
    // too large for a 64-bit integer, is refused as not an ID.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command frobnicate"},
        {{"--verbose", "list"}, 2, "unknown option --verbose"},
        {{"list", "--reveal"}, 2, "--reveal needs --json for list"},
        {{"expired", "--reveal"}, 2, "unknown option --reveal for expired"},
        {{"add", "--json"}, 2, "unknown option --json for add"},
        {{"expiring", "--days", "-1"}, 2, "--days needs a whole number of days, 0 or more"},
        {{"expiring", "--days=1.5"}, 2, "--days needs a whole number of days, 0 or more"},
        {{"expiring", "--days", "ten"}, 2, "--days needs a whole number of days, 0 or more"},
        {{"expiring", "--days"}, 2, "--days needs a whole number of days, 0 or more"},
        {{"set", "1"}, 2, "set needs at least one COLUMN=VALUE"},
        {{"set", "42", "notes=x"}, 1, "No license has the id 42."},
        {{"delete-all", "--force"}, 2, "unknown option --force for delete-all"},
        {{"list", "--category", "Games", "--app-type", "Font"},
         2,
         "only one of --category, --license-type and --app-type can be given"},
        {{"list", "--search"}, 2, "--search needs a text"},
        {{"--db"}, 2, "--db needs a database path"},
        {{"show"}, 2, "show needs a licence ID"},
        {{"delete", "two"}, 2, "not a licence ID: two"},
        {{"delete", "-3"}, 2, "not a licence ID: -3"},
        {{"duplicate", "99999999999999999999"}, 2, "not a licence ID: 99999999999999999999"},
        {{"attach", "1"}, 2, "attach needs a FILE"},
        {{"export-csv", ""}, 2, "the FILE name is empty"},
        {{"detach", "1", "2"}, 2, "unexpected argument 2"},
        {{"delete", "42"}, 1, "No license has the id 42."},
        {{"show", "0"}, 1, "No license has the id 0."},
        {{"attach", "42", "x"}, 1, "No license has the id 42."},
        {{"import-scan", "/no/such/scan.csv"}, 1, "cannot read /no/such/scan.csv: No such file or directory"},
        {{"attach", "1", "/no/such/file"}, 1, "cannot read /no/such/file: No such file or directory"},
        {{"import-scan", "/tmp"}, 1, "cannot read /tmp: Is a directory"},
        {{"import-csv", "/tmp"}, 1, "cannot read /tmp: Is a directory"},
        {{"import-json", "/no/such/f.json"}, 1, "cannot read /no/such/f.json: No such file or directory"},
        {{"restore", "/no/such/backup.db"}, 1, "cannot read /no/such/backup.db: No such file or directory"},
        {{"restore"}, 2, "restore needs a FILE"},
        {{"export-csv", "/no/such/dir/out.csv"},
         1,
         "cannot write /no/such/dir/out.csv: No such file or directory"},
        {{"backup", "/tmp"}, 1, "cannot write /tmp: Is a directory"},
        {{"save-attachment", "2", "/no/such/dir/r.pdf"},
         1,
         "cannot write /no/such/dir/r.pdf: No such file or directory"},
        {{"save-attachment", "1", "/tmp/x"}, 1, "licence 1 has no attachment"},
    };
    const Rows before = snapshot();
    for (const auto& c : cases) {
        // The empty argument list has no first word to name in a failure.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << shown;
        EXPECT_EQ(result.out, "") << shown;
        const auto lines = lines_of(result.err);
        // ASSERT, so an empty standard error stops the case before lines[0] is read.
        ASSERT_FALSE(lines.empty()) << shown;
        EXPECT_EQ(lines[0], "tessaroll-cli: " + c.error) << shown;
        // Everything after the first line must be exactly the usage text.
        if (c.status == 2)
            EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), usage_text()) << shown;
        else
            EXPECT_EQ(lines.size(), 1u) << shown;
    }
    // None of the failures may change the rows or ask for a fingerprint.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(auth.reasons.empty());
}

// Both help options print the same text, with each command's synopsis at the start of a line
// indented by two spaces.
TEST_F(CliTest, HelpDocumentsEveryCommandAndVersionNamesTheRelease) {
    for (const char* option : {"--help", "-h"}) {
        const CliResult help = run({option});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        for (const char* command : {"list [--search TEXT] [--category V | --license-type V | --app-type V]",
                                    "show ID [--reveal]",
                                    "add",
                                    "duplicate ID",
                                    "delete ID",
                                    "delete-all [--yes]",
                                    "import-scan FILE",
                                    "import-csv FILE",
                                    "import-json FILE",
                                    "export-csv FILE",
                                    "export-json FILE",
                                    "backup FILE",
                                    "restore FILE",
                                    "attach ID FILE",
                                    "detach ID",
                                    "save-attachment ID FILE",
                                    "expired [--json]",
                                    "analytics [--json]",
                                    "set ID COLUMN=VALUE...",
                                    "expiring [--days N] [--json]",
                                    "--db PATH",
                                    "--version"})
            EXPECT_NE(help.out.find("\n  " + std::string(command)), std::string::npos) << command;
    }
    // The columns set takes are all named, with the rules of the three that are not text.
    for (const std::string_view column : editable_columns())
        EXPECT_NE(help_text().find(column), std::string::npos) << column;
    // Each rule is looked for at the start of an indented line; calendar_enabled ends its line
    // right after the name.
    for (const char* rule : {"\n  expiry_date ", "\n  cost ", "\n  calendar_enabled\n"})
        EXPECT_NE(help_text().find(rule), std::string::npos) << rule;
    // --help after a command still prints the whole help.
    EXPECT_EQ(run({"list", "--help"}).out, help_text());
    const CliResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tessaroll-cli " + std::string(app_version) + "\n");
}

// single_line turns any value into one printable line: backslash is doubled so escapes read back
// unambiguously, line breaks, tabs and control bytes become escapes, and valid UTF-8 text is kept.
TEST(OutputText, ValuesStayOnOneLine) {
    // The NUL case gives its length, 15, so the std::string keeps the bytes after the NUL instead
    // of stopping at it.
    const struct {
        std::string value;
        std::string line;
    } cases[] = {
        {"plain", "plain"},
        {"C:\\temp", "C:\\\\temp"},
        {"one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
        {"a\tb", "a\\tb"},
        {std::string("nul\0bell\a\x1b[31m\x7f", 15), "nul\\x00bell\\x07\\x1b[31m\\x7f"},
        {"caf\xC3\xA9 \U0001F4CE", "caf\xC3\xA9 \U0001F4CE"},
        // C1 controls (CSI, NEL) and bidi overrides as characters, and bytes that are no UTF-8
        {"\xC2\x9B"
         "31mred\xC2\x85",
         "\\u009b31mred\\u0085"},
        {"\xE2\x80\xAA\xE2\x80\xAE"
         "evil\xE2\x81\xA6x\xE2\x81\xA9",
         "\\u202a\\u202eevil\\u2066x\\u2069"},
        {"stray \x9B byte \xFF\xC3", "stray \\x9b byte \\xff\\xc3"},
        {"\xC2\xA0\xE2\x80\xAF\xE2\x80\x8F", "\xC2\xA0\xE2\x80\xAF\xE2\x80\x8F"}, // spaces, marks stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(single_line(c.value), c.line) << c.line;
    // tab_line escapes each field and joins with tabs, so a tab inside a field cannot split it and
    // an empty field leaves two tabs side by side.
    EXPECT_EQ(tab_line({"a\tb", "", "c"}), "a\\tb\t\tc");
}

// Whole values keep a trailing .0, fractions print without padding, and 1e20 switches to exponent
// form written 1.0e+20.
TEST(OutputText, CostsReadAsTheDatabaseWritesThem) {
    const struct {
        double cost;
        const char* text;
    } cases[] = {{0, "0.0"},       {0.99, "0.99"}, {12.5, "12.5"},
                 {10, "10.0"},     {-3, "-3.0"},   {1234567.891, "1234567.891"},
                 {1e20, "1.0e+20"}};
    for (const auto& c : cases)
        EXPECT_EQ(cost_text(c.cost), c.text) << c.text;
}

} // namespace
} // namespace tessaroll::testing
