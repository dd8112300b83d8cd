/*
 * Tests the set command against the fixture's small register by running the command line with
 * arguments and checking its exit status, standard output and error, and then the stored rows.
 * Status 0 means the values were saved. Status 2 means the command line was refused before
 * anything was written. Status 1 means the editor refused the save, the licence was missing, or
 * standard input had no line for a value. Standard input comes from the fixture's input queue, and
 * prompts records what was asked for, so tests can also prove that nothing was read. Most tests
 * compare a snapshot of the register before and after to show that a refusal writes nothing.
 */
#include "cli/command_line.h"
#include "cli_fixture.h"

namespace tessaroll::testing {
namespace {

// The columns set can change, with the attachment, to show what a save kept.
const char* const saved_columns =
    "SELECT vendor, app_name, version, license_key, notes, type, expiry_date, cost, license_interval, "
    "calendar_enabled, attachment_filename FROM licenses WHERE id=";

// Each case starts from reset(), so every expected row is measured against the fixture's starting
// data and not the case before it. For example, type=Lifetime on licence 1 expects
// calendar_enabled 0, though the command never named it.
TEST_F(CliTest, SetSavesTheAssignedColumnsAndKeepsTheRest) {
    const struct {
        std::vector<std::string> arguments;
        // Values follow the order of saved_columns. The attachment column, which set cannot
        // assign, shows receipt.pdf only for licence 2.
        std::vector<std::string> row; // saved_columns after the command
    } cases[] = {
        {{"set", "1", "vendor=Adobe Inc.", "notes=one line", "license_key="},
         {"Adobe Inc.", "Photoshop", "24.1", "", "one line", "Subscription", "2020-03-01", "10.0", "Monthly",
          "1", "<null>"}},
        // Spaces around the name go, as the editor's save trims them; an empty version is a value.
        {{"set", "1", "app_name=  Lightroom  ", "version="},
         {"Adobe", "Lightroom", "", "PS-KEY-1", "line one\nline two", "Subscription", "2020-03-01", "10.0",
          "Monthly", "1", "<null>"}},
        {{"set", "2", "expiry_date=2027-01-31", "cost=  7.25", "calendar_enabled=1"},
         {"", "Sketch", "", "SK-2", "", "Subscription", "2027-01-31", "7.25", "Annually", "1",
          "receipt.pdf"}},
        {{"set", "3", "type=Single version", "expiry_date=2030-02-28"},
         {"Acme", "App License", "", "", "", "Single version", "2030-02-28", "0.0", "None", "0", "<null>"}},
        // A type without a date clears the date and the reminder, also when they are not named.
        {{"set", "1", "type=Lifetime"},
         {"Adobe", "Photoshop", "24.1", "PS-KEY-1", "line one\nline two", "Lifetime", "2038-01-01", "10.0",
          "Monthly", "0", "<null>"}},
        {{"set", "3", "notes=kept"},
         {"Acme", "App License", "", "", "kept", "Lifetime", "2038-01-01", "0.0", "None", "0", "<null>"}},
        {{"set", "1", "type=Lifetime", "expiry_date=2038-01-01", "calendar_enabled=0"},
         {"Adobe", "Photoshop", "24.1", "PS-KEY-1", "line one\nline two", "Lifetime", "2038-01-01", "10.0",
          "Monthly", "0", "<null>"}},
        {{"set", "3", "cost=1,500"}, // the comma groups digits under en_US
         {"Acme", "App License", "", "", "", "Lifetime", "2038-01-01", "1500.0", "None", "0", "<null>"}},
        {{"set", "1", "cost=-0", "calendar_enabled=0"},
         {"Adobe", "Photoshop", "24.1", "PS-KEY-1", "line one\nline two", "Subscription", "2020-03-01", "0.0",
          "Monthly", "0", "<null>"}},
    };
    for (const auto& c : cases) {
        reset();
        // Failures are labelled with the id and the first assignment only, so a case with several
        // assignments is named by its first.
        const std::string shown = c.arguments[1] + " " + c.arguments[2];
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << shown << "\n" << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err, "") << shown;
        // saved_columns ends in "id=", so appending the id argument selects the licence the
        // command changed.
        EXPECT_EQ(rows(saved_columns + c.arguments[1]), (Rows{c.row})) << shown;
    }
}

TEST_F(CliTest, SetReadsACostTheWayTheLocaleWritesNumbers) {
    // Under a comma decimal, "12,50" reads as 12.5, whereas the en_US case above reads "1,500" as
    // 1500.
    facts.decimal = ",";
    ASSERT_EQ(run({"set", "3", "cost=12,50"}).status, 0);
    EXPECT_EQ(rows("SELECT cost FROM licenses WHERE id=3"), (Rows{{"12.5"}}));
    ASSERT_EQ(run({"set", "3", "cost=7.25"}).status, 0) << "a full stop is a decimal point everywhere";
    EXPECT_EQ(rows("SELECT cost FROM licenses WHERE id=3"), (Rows{{"7.25"}}));
}

// Licence 1 exists, so each status 2 here comes from parsing the assignments alone. The message is
// followed by the full usage text.
TEST_F(CliTest, SetRefusesAMalformedAssignmentBeforeReadingTheRegister) {
    const struct {
        std::vector<std::string> assignments;
        std::string error;
    } cases[] = {
        {{"cost"}, "cost needs =VALUE: only license_key and notes read their value from standard input"},
        // Neither a key on the command line nor what may be one is repeated.
        {{"license_key=SECRET-1"},
         "the licence key is not taken from the command line, which every user can "
         "read: give license_key alone and the key on standard input"},
        {{"license_key", "SECRET-1"},
         "not COLUMN=VALUE: an argument without \"=\" names license_key or notes"},
        {{"id=5"}, "unknown column id"},
        {{"attachment_filename=x.pdf"}, "unknown column attachment_filename"},
        {{"App_Name=x"}, "unknown column App_Name"},
        {{"=x"}, "unknown column "},
        {{"notes=a", "notes=b"}, "notes is given more than once"},
        {{"cost=5,5.0"}, "cost must be a number such as 12.50: 5,5.0"},
        {{"cost=abc"}, "cost must be a number such as 12.50: abc"},
        {{"cost="}, "cost must be a number such as 12.50: "},
        {{"cost=12.50 USD"}, "cost must be a number such as 12.50: 12.50 USD"},
        {{"cost=NaN"}, "cost must be a number such as 12.50: NaN"},
        {{"cost=1e999"}, "cost must be a number such as 12.50: 1e999"},
        {{"expiry_date=2027-02-30"}, "expiry_date must be a day yyyy-MM-dd after 1970-01-01: 2027-02-30"},
        {{"expiry_date=2027-1-05"}, "expiry_date must be a day yyyy-MM-dd after 1970-01-01: 2027-1-05"},
        {{"expiry_date=1970-01-01"}, "expiry_date must be a day yyyy-MM-dd after 1970-01-01: 1970-01-01"},
        {{"expiry_date=1969-12-31"}, "expiry_date must be a day yyyy-MM-dd after 1970-01-01: 1969-12-31"},
        {{"expiry_date="}, "expiry_date must be a day yyyy-MM-dd after 1970-01-01: "},
        {{"expiry_date=31.01.2027"}, "expiry_date must be a day yyyy-MM-dd after 1970-01-01: 31.01.2027"},
        {{"calendar_enabled=yes"}, "calendar_enabled must be 0 or 1: yes"},
        {{"calendar_enabled=01"}, "calendar_enabled must be 0 or 1: 01"},
        {{"notes=fine", "type"},
         "type needs =VALUE: only license_key and notes read their value from standard "
         "input"},
        {{"notes", "notes=b"}, "notes is given more than once"},
    };
    turn_touch_id_on(); // a usage error asks for no finger
    const Rows before = snapshot();
    for (const auto& c : cases) {
        // Each case appends its assignments after "set 1". "=x" therefore reports an unknown
        // column with an empty name, and a bare "notes" counts as giving notes once.
        std::vector<std::string> arguments = {"set", "1"};
        arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, 2) << c.error;
        EXPECT_EQ(result.out, "") << c.error;
        EXPECT_EQ(result.err, "tessaroll-cli: " + c.error + "\n" + usage_text());
    }
    // Exit status alone would not show that the register, the fingerprint check and standard input
    // were all left untouched, so each is checked separately.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(auth.reasons.empty());
    EXPECT_TRUE(prompts.empty()); // nothing is read for a command line that is wrong
}

TEST_F(CliTest, SetTakesTheKeyAndNotesFromStandardInput) {
    // Each value named without "=" takes the next line in the order the names appear: the key gets
    // the first line, notes the second, and the third is left.
    input = {"NEW-KEY 1", "one; two", "left over"};
    const CliResult both = run({"set", "3", "license_key", "vendor=Bohemian", "notes"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out + both.err, "");
    EXPECT_EQ(prompts, (std::vector<std::string>{"License key: ", "Notes: "}));
    EXPECT_EQ(rows("SELECT license_key, notes, vendor FROM licenses WHERE id=3"),
              (Rows{{"NEW-KEY 1", "one; two", "Bohemian"}}));
    // Only two lines were consumed, so a value never takes more than one line.
    EXPECT_EQ(input, std::deque<std::string>{"left over"});

    // Without a line nothing is saved, not even the values that were given.
    input.clear();
    const Rows before = snapshot();
    // The missing key line refuses the whole command, so vendor=Other is not saved either, and
    // status is 1 rather than 2.
    const CliResult none = run({"set", "3", "vendor=Other", "license_key"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "tessaroll-cli: no value for license_key on standard input (one line, at most 64 KiB); "
              "nothing was saved\n");
    EXPECT_EQ(snapshot(), before);

    // An unknown licence is told before anything is read.
    prompts.clear();
    // Licence 42 does not exist. The empty prompts show that the lookup happens before any value
    // is read from standard input.
    EXPECT_EQ(run({"set", "42", "license_key"}).status, 1);
    EXPECT_TRUE(prompts.empty());
}

// These refusals are status 2 like usage errors, but their error text carries no usage text.
TEST_F(CliTest, SetRefusesADateOrReminderTheTypeCannotHave) {
    const struct {
        std::vector<std::string> arguments;
        std::string type;
    } cases[] = {
        {{"set", "3", "expiry_date=2030-01-01"}, "Lifetime"},
        {{"set", "3", "calendar_enabled=1"}, "Lifetime"},
        {{"set", "1", "type=Free", "expiry_date=2030-01-01"}, "Free"},
        // The editor enables the picker only for these spellings.
        {{"set", "1", "type=subscription", "calendar_enabled=1"}, "subscription"},
    };
    // Licence 3 starts as Lifetime, so its cases need no type. The last case shows that a
    // lowercase "subscription" is treated as a type without a date.
    const Rows before = snapshot();
    for (const auto& c : cases) {
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments[2];
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tessaroll-cli: a licence of type \"" + c.type +
                                  "\" has no expiry date and no calendar reminder\n");
    }
    EXPECT_EQ(snapshot(), before);
}

// These are checks done at save time: status 1, with error text that starts with "Error" and ends
// in the editor's own message.
TEST_F(CliTest, SetPrintsTheEditorsRefusalsAndWritesNothing) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"set", "1", "app_name=   "}, "An App name is required!\n"},
        {{"set", "1", "app_name=\xC2\xA0"}, "An App name is required!\n"},
        {{"set", "1", "cost=-0.01"}, "The Cost or Price Paid cannot be negative!\n"},
        {{"set", "1", "expiry_date=2038-01-01"}, "Subscriptions must have a valid expiration date!\n"},
        {{"set", "2", "notes=no date yet"}, "Subscriptions must have a valid expiration date!\n"},
        // The publisher is not compared.
        {{"set", "3", "app_name=Sketch"},
         "A duplicate license was detected for the App name and/or version.\n"},
        {{"set", "1", "app_name=Sketch", "version="},
         "A duplicate license was detected for the App name and/or version.\n"},
    };
    // The no-break space in the second case counts as blank like ordinary spaces. -0.01 is refused
    // while -0 earlier saved as 0.0. Licence 2 has no expiry date, so even a notes change is
    // refused. Both duplicate cases match licence 2, whose version is empty, so clearing licence
    // 1's version makes its pair match.
    const Rows before = snapshot();
    for (const auto& c : cases) {
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments[2];
        EXPECT_EQ(result.out, "") << c.arguments[2];
        EXPECT_TRUE(result.err.starts_with("Error")) << result.err;
        EXPECT_TRUE(result.err.ends_with("\n" + c.message)) << result.err;
    }
    // One snapshot after all cases shows that no refusal wrote anything, including partial values.
    EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace tessaroll::testing
