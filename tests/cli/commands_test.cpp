/*
 * Drives run_cli end to end through the CliTest fixture, one command per test and often a table of
 * argument cases. Every test starts from the same three-licence register and judges a command by
 * its exit status, its standard output and error, and what the database holds afterwards. Exit
 * status 0 means success, 1 a refused or failed operation, and 2 a malformed command line.
 * snapshot taken before and after a refused command shows that it wrote nothing.
 */
#include "cli_fixture.h"

#include <filesystem>
#include <optional>
#include <regex>

namespace tessaroll::testing {
namespace {

using Lines = std::vector<std::string>;

// Without a search or filter, licences appear in the list order: 3, then 1, then 2.
TEST_F(CliTest, ListFollowsTheListOrderSearchAndFilters) {
    const struct {
        std::vector<std::string> arguments;
        Lines lines;
    } cases[] = {
        {{"list"}, {"3\t\U0001F53A App License [NEW]", "1\tPhotoshop (24.1)", "2\tSketch \U0001F4CE"}},
        {{"list", "--search", "  sketch "}, {"2\tSketch \U0001F4CE"}},
        // Name and platform (7) rank above the name alone (5).
        {{"list", "--search=s"},
         {"1\tPhotoshop (24.1)", "2\tSketch \U0001F4CE", "3\t\U0001F53A App License [NEW]"}},
        {{"list", "--search", "adobe"}, {"1\tPhotoshop (24.1)"}},
        {{"list", "--category", "Productivity"}, {"3\t\U0001F53A App License [NEW]"}},
        {{"list", "--license-type", "Subscription"}, {"1\tPhotoshop (24.1)", "2\tSketch \U0001F4CE"}},
        {{"list", "--app-type", "Menu Bar App", "--search", "app"}, {"3\t\U0001F53A App License [NEW]"}},
        {{"list", "--category", "All"},
         {"3\t\U0001F53A App License [NEW]", "1\tPhotoshop (24.1)", "2\tSketch \U0001F4CE"}},
        {{"list", "--search", "nothing like it"}, {}},
    };
    // A failure is labelled with the case's last argument, which tells the cases apart.
    for (const auto& c : cases) {
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments.back();
        EXPECT_EQ(lines_of(result.out), c.lines) << c.arguments.back();
        EXPECT_EQ(result.err, "");
    }
}

// The key prints as eight asterisks, and the newline in the notes prints as a backslash and n, so
// that every column stays on one line.
TEST_F(CliTest, ShowPrintsEveryColumnWithTheKeyMasked) {
    const Lines expected = {"vendor: Adobe",
                            "category: Graphics & Design",
                            "app_name: Photoshop",
                            "version: 24.1",
                            "licensee: Ann",
                            "license_key: ********",
                            "notes: line one\\nline two",
                            "type: Subscription",
                            "expiry_date: 2020-03-01",
                            "support_contact: https://adobe.example",
                            "app_type: Desktop App",
                            "attachment_filename: ",
                            "cost: 10.0",
                            "platform: macOS",
                            "os_version: 13.0",
                            "license_interval: Monthly",
                            "architecture: Universal",
                            "calendar_enabled: 1",
                            "currency_code: EUR"};
    const CliResult masked = run({"show", "1"});
    EXPECT_EQ(masked.status, 0);
    EXPECT_EQ(lines_of(masked.out), expected);

    // With the preference off, revealing needs no fingerprint.
    const CliResult revealed = run({"show", "1", "--reveal"});
    EXPECT_EQ(revealed.status, 0);
    Lines with_key = expected;
    // Index 5 is the license_key line of the expected output.
    with_key[5] = "license_key: PS-KEY-1";
    EXPECT_EQ(lines_of(revealed.out), with_key);
    // The authenticator was never asked, because TouchID is off in the fake settings.
    EXPECT_TRUE(auth.reasons.empty());

    EXPECT_EQ(lines_of(run({"show", "2"}).out)[11], "attachment_filename: receipt.pdf");
    EXPECT_EQ(lines_of(run({"show", "2"}).out)[12], "cost: 25.5");
}

TEST_F(CliTest, AddPrintsTheNewIdAndStoresTheDefaults) {
    // The fake machine name "aarch64" is stored as the architecture ARM64.
    facts.machine = "aarch64";
    const CliResult result = run({"add"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "4\n");
    // The name gets the suffix " 1" here because licence 3 already holds the plain default name;
    // on an empty register it stays plain, as the last test shows.
    EXPECT_EQ(
        rows("SELECT app_name, licensee, os_version, currency_code, platform, architecture FROM licenses "
             "WHERE id=4"),
        (Rows{{"App License 1", "Jane Appleseed", "14.6.1", "USD", "Linux", "ARM64"}}));
    // Each add takes the next id: 3 rows give 4, then 5.
    EXPECT_EQ(run({"add"}).out, "5\n");
}

TEST_F(CliTest, RenewMovesTheExpiryAndKeepsWhatWasPaid) {
    // End-of-month case: 2025-01-31 monthly renewed gives 2025-02-28, and renewing again gives
    // 2025-03-31, not 2025-03-28, so the month end is kept.
    exec("UPDATE licenses SET expiry_date='2025-01-31' WHERE id=1");
    const CliResult renewed = run({"renew", "1", "--on", "2025-01-30"});
    EXPECT_EQ(renewed.status, 0);
    EXPECT_EQ(renewed.err, "");
    EXPECT_EQ(renewed.out, "2025-02-28\t10.0\tEUR\n");
    // "12,50" with a decimal comma is read as 12.5, and "usd" is stored upper-cased.
    EXPECT_EQ(run({"renew", "1", "--on=2025-02-27", "--price", "12,50", "--currency", "usd"}).out,
              "2025-03-31\t12.5\tUSD\n");
    EXPECT_EQ(rows("SELECT expiry_date, cost, currency_code FROM licenses WHERE id=1"),
              (Rows{{"2025-03-31", "12.5", "USD"}}));
    // Each renewal keeps what was paid before it; the first has no previous price (NULL) and an
    // empty previous currency.
    EXPECT_EQ(
        rows("SELECT renewed_on, price, currency_code, previous_price, previous_currency_code "
             "FROM tsr_renewals ORDER BY id"),
        (Rows{{"2025-01-30", "10.0", "EUR", "<null>", ""}, {"2025-02-27", "12.5", "USD", "10.0", "EUR"}}));

    // Without an interval the new date is the user's to give.
    const CliResult no_interval = run({"renew", "3"});
    // No renewal interval is a refused operation (status 1), not a usage error.
    EXPECT_EQ(no_interval.status, 1);
    EXPECT_EQ(no_interval.err, "Error!\nThis license has no renewal interval: give its new expiry date.\n");
    // --until sets the date outright; licence 3's cost of 0 prints as 0.0.
    EXPECT_EQ(run({"renew", "3", "--until", "2026-12-31"}).out, "2026-12-31\t0.0\tUSD\n");

    const struct {
        std::vector<std::string> arguments;
        const char* why;
    } refused[] = {{{"renew", "1", "--price", "NaN"}, "--price must be a number such as 12.50: NaN"},
                   {{"renew", "1", "--on"}, "--on needs a value"},
                   {{"renew", "1", "--days", "3"}, "unknown option --days for renew"}};
    // Malformed arguments end with status 2 and a message naming the problem.
    for (const auto& r : refused) {
        const CliResult result = run(r.arguments);
        EXPECT_EQ(result.status, 2) << r.why;
        EXPECT_NE(result.err.find(r.why), std::string::npos) << result.err;
    }
    // Three rows: the two renewals of licence 1 and the --until renewal of licence 3; no refused
    // case wrote one.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tsr_renewals"), (Rows{{"3"}}));
}

TEST_F(CliTest, CostsGivesWhatWasPaidAndWhatFallsDueByMonth) {
    exec("UPDATE licenses SET expiry_date='2025-02-15' WHERE id=1"); // 10 EUR a month
    // The renewal moves the expiry to 2025-03-15 and records a payment on 2025-01-10.
    ASSERT_EQ(run({"renew", "1", "--on", "2025-01-10"}).status, 0);
    const CliResult result = run({"costs", "--months", "2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Columns are month, paid and due: the payment falls in 2025-01 and the next charge in
    // 2025-03, the month of the new expiry.
    EXPECT_EQ(result.out, "2024-12\t\t\n2025-01\t€10\t\n2025-02\t\t\n2025-03\t\t€10\n");
    // Without --months the report runs to 24 lines.
    EXPECT_EQ(lines_of(run({"costs"}).out).size(), 24u);
    // 0 and 121 fall outside 1 to 120, and "x" is not a whole number.
    for (const char* months : {"0", "121", "x"}) {
        const CliResult refused = run({"costs", "--months", months});
        EXPECT_EQ(refused.status, 2) << months;
        EXPECT_NE(refused.err.find("--months needs a whole number from 1 to 120"), std::string::npos);
    }
}

TEST_F(CliTest, AddAtTheLimitFailsWithTheLimitMessage) {
    // 3 seeded rows plus 1021 in one transaction make exactly 1024, the limit.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 1021; ++i)
        sql += "INSERT INTO licenses (app_name) VALUES ('Bulk " + std::to_string(i) + "');";
    exec(sql + "COMMIT;");
    const CliResult result = run({"add"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error!\nYou currently cannot create more than 1024 licenses.\n");
    // The refused add left the count at the limit.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"1024"}}));
}

TEST_F(CliTest, DuplicatePrintsTheCopysIdAndRefusesASecondCopy) {
    const CliResult first = run({"duplicate", "1"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "4\n");
    // The copy keeps the name plus " Copy" and the key, yet reads USD, not the original's EUR.
    EXPECT_EQ(rows("SELECT app_name, license_key, currency_code FROM licenses WHERE id=4"),
              (Rows{{"Photoshop Copy", "PS-KEY-1", "USD"}}));
    EXPECT_EQ(lines_of(run({"list", "--search", "copy"}).out),
              (Lines{"4\t\U0001F539 Photoshop Copy (24.1)"}));

    const Rows before = snapshot();
    // A licence named like the copy already exists, so a second copy is refused with a single
    // error line quoting that name, and the table is unchanged.
    const CliResult second = run({"duplicate", "1"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(lines_of(second.err).size(), 1u);
    EXPECT_NE(second.err.find("\"Photoshop Copy\""), std::string::npos) << second.err;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CliTest, DeleteRemovesOnlyThatLicence) {
    const CliResult result = run({"delete", "1"});
    EXPECT_EQ(result.status, 0);
    // A successful delete prints nothing on either stream.
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(rows("SELECT id FROM licenses ORDER BY id"), (Rows{{"2"}, {"3"}}));
}

TEST_F(CliTest, DeleteAllAsksAndGoesOnOnlyWithYes) {
    // The question goes to standard output whether or not --yes is given; its "\n\r" pairs are
    // part of the expected text.
    const std::string question =
        "Confirmation\nAre you sure you want to delete all of your licenses?\n\rNOTE: "
        "This cannot be undone!\n\r";
    // Without --yes the status is 1 and all three rows remain.
    const CliResult refused = run({"delete-all"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, question);
    EXPECT_EQ(refused.err, "tessaroll-cli: nothing was deleted: add --yes to delete every licence\n");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"3"}}));

    const CliResult confirmed = run({"delete-all", "--yes"});
    EXPECT_EQ(confirmed.status, 0);
    EXPECT_EQ(confirmed.out, question);
    EXPECT_EQ(confirmed.err, "");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"0"}}));
    // With the register empty, list prints nothing.
    EXPECT_EQ(run({"list"}).out, "");
}

TEST_F(CliTest, ImportScanMergesTheFileAndReportsItsOutcome) {
    const std::string scan = dir.file("scan.csv");
    // Licence 1 matches an existing licence and is updated in place; Notes Plus matches none and
    // becomes licence 4.
    write_file(scan, "DisplayName,Version,AppType,Architecture,Vendor,AppStoreCategory,MinOS\n"
                     "Photoshop,24.1,Desktop App,Intel,Adobe,Games,14.0\n"
                     "Notes Plus,2.0,Extension,Apple Silicon,Acme,Productivity,13.1\n");
    const CliResult result = run({"import-scan", scan});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Import Complete!\nThe licenses were successfully imported and updated!\n");
    EXPECT_EQ(result.err, "");
    // The update takes the scan's category and minimum OS, maps "Intel" to "Intel x64" and blanks
    // the platform, but keeps the stored key; the new row gets a platform and no key (NULL).
    EXPECT_EQ(
        rows("SELECT id, app_name, category, architecture, platform, os_version, license_key FROM licenses "
             "WHERE app_name IN ('Photoshop', 'Notes Plus') ORDER BY id"),
        (Rows{{"1", "Photoshop", "Games", "Intel x64", "", "14.0", "PS-KEY-1"},
              {"4", "Notes Plus", "Productivity", "Apple Silicon", "macOS", "13.1", "<null>"}}));

    const Rows before = snapshot();
    // Lower-case headers are accepted, so only the two columns truly absent are reported, in the
    // order given.
    write_file(scan, "displayname,apptype,architecture,vendor,appstorecategory\nX,Y,Z,W,V\n");
    const CliResult refused = run({"import-scan", scan});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error!\nCSV is missing required columns:\nversion, minos\n");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CliTest, ImportStoppedAtTheLimitIsAFailure) {
    // The same 1024-row setup, so the one new row in the scan cannot be added.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 1021; ++i)
        sql += "INSERT INTO licenses (app_name) VALUES ('Bulk " + std::to_string(i) + "');";
    exec(sql + "COMMIT;");
    const std::string scan = dir.file("scan.csv");
    write_file(scan,
               "displayname,version,apptype,architecture,vendor,appstorecategory,minos\nNew,1,a,b,c,d,e\n");
    const CliResult result = run({"import-scan", scan});
    // Both messages are printed, yet stopping at the limit makes the status 1.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Import Stopped!\nThe maximum license limit was reached (1024).\n"
                          "Import Complete!\nThe licenses were successfully imported and updated!\n");
}

TEST_F(CliTest, ExportsAndBackupWriteTheirFiles) {
    const std::string csv = dir.file("out.csv");
    const CliResult csv_result = run({"export-csv", csv});
    EXPECT_EQ(csv_result.status, 0);
    EXPECT_EQ(csv_result.out, "Success!\nYour licenses were successfully exported to a CSV file.\n");
    const Lines csv_lines = lines_of(read_file(csv));
    ASSERT_EQ(csv_lines.size(), 5u); // the header, three licences, the second line of a note
    // The original columns, then the licence's identity, change stamps and renewals.
    EXPECT_TRUE(csv_lines[2].starts_with("line two\",Subscription,2020-03-01,https://adobe.example,Desktop "
                                         "App,10.0,EUR,macOS,13.0,Monthly,Universal,0,,"))
        << csv_lines[2];
    // After the fields come a 36-character upper-case identifier and change stamps of the form
    // column=number:identifier, ending in ';'.
    EXPECT_TRUE(std::regex_search(csv_lines[2], std::regex(",0,,[0-9A-F-]{36},vendor=[0-9]+:[0-9A-F-]{36};")))
        << csv_lines[2];

    const std::string json = dir.file("out.json");
    const CliResult json_result = run({"export-json", json});
    EXPECT_EQ(json_result.status, 0);
    EXPECT_EQ(json_result.out, "Success!\nLicenses were successfully exported to JSON:\n" + json + "\n");
    // The JSON array begins with licence 3, the first in the list order.
    EXPECT_TRUE(read_file(json).starts_with("[\n  {\n    \"id\": 3,\n"));

    const std::string copy = dir.file("copy.db");
    const CliResult backup = run({"backup", copy});
    EXPECT_EQ(backup.status, 0);
    EXPECT_EQ(backup.out, "Success!\nDatabase backup created at:\n" + copy + "\n");
    const std::string original = db;
    // rows reads whatever file db names, so db is pointed at the copy and put back at once.
    db = copy;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"3"}}));
    db = original;

    // The database file itself is refused and stays whole.
    const CliResult onto_itself = run({"backup", db});
    EXPECT_EQ(onto_itself.status, 1);
    EXPECT_EQ(onto_itself.err, "Error!\nCould not back up database to:\n" + db + "\n");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"3"}}));
}

TEST_F(CliTest, AttachSaveAndDetachRoundTrip) {
    // The explicit length of 13 keeps the embedded NUL; built from the literal alone the string
    // would end after "binary".
    const std::string bytes("binary\0data\xff\n", 13);
    const std::string in = dir.file("manual.pdf");
    write_file(in, bytes);
    const CliResult attached = run({"attach", "3", in});
    EXPECT_EQ(attached.status, 0);
    EXPECT_EQ(attached.out, "Success\nThe file was successfully attached.\n");
    // The extension is taken from the file name.
    EXPECT_EQ(rows("SELECT attachment_filename, attachment_extension FROM licenses WHERE id=3"),
              (Rows{{"manual.pdf", "pdf"}}));

    const std::string out = dir.file("saved.bin");
    const CliResult saved = run({"save-attachment", "3", out});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.out, "Success!\nFile was saved: " + out + "\n");
    // The saved file matches byte for byte, the NUL and 0xff included.
    EXPECT_EQ(read_file(out), bytes);

    const CliResult detached = run({"detach", "3"});
    EXPECT_EQ(detached.status, 0);
    EXPECT_EQ(detached.out, "Success!\nThe file attachment was removed.\n");
    // Detaching sets all four attachment columns to NULL, not to empty strings.
    EXPECT_EQ(rows("SELECT attachment_blob, attachment_filename, attachment_extension, attachment_checksum "
                   "FROM licenses WHERE id=3"),
              (Rows{{"<null>", "<null>", "<null>", "<null>"}}));

    // Saving with no attachment fails with status 1 and creates no file.
    const CliResult nothing_to_save = run({"save-attachment", "3", dir.file("none.bin")});
    EXPECT_EQ(nothing_to_save.status, 1);
    EXPECT_EQ(nothing_to_save.err, "tessaroll-cli: licence 3 has no attachment\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.bin")));
}

// An empty file is refused with the same message as an oversized one, and nothing is written.
TEST_F(CliTest, AttachRefusesAnEmptyFileWithTheApplicationsMessage) {
    const std::string empty = dir.file("empty.txt");
    write_file(empty, "");
    const Rows before = snapshot();
    const CliResult result = run({"attach", "1", empty});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error!\nThe attachment is too large (a max of 1 MB is allowed).\n");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CliTest, ExpiredListsOldestFirstOrSaysThereAreNone) {
    const CliResult listed = run({"expired"});
    EXPECT_EQ(listed.status, 0);
    // Oldest first; licence 2, expiring in 2038, is not listed.
    EXPECT_EQ(lines_of(listed.out),
              (Lines{"App License\tAcme\t2019-12-31", "Photoshop (24.1)\tAdobe\t2020-03-01"}));

    exec("UPDATE licenses SET expiry_date='2038-01-01'");
    const CliResult none = run({"expired"});
    EXPECT_EQ(none.status, 0);
    // Once none has expired, the message goes to standard output with status 0.
    EXPECT_EQ(none.out, "No Expired Licenses!\nThere are no licenses found with an expiration date.\n");
}

// Dates are set relative to the database's today, as the reports read it, so that no day is fixed.
TEST_F(CliTest, ExpiringListsTheNextDaysTodayIncludedSoonestFirst) {
    exec("UPDATE licenses SET expiry_date=DATE('now', '+9 days') WHERE id=1");
    exec("UPDATE licenses SET expiry_date=DATE('now', '+10 days') WHERE id=2");
    exec("UPDATE licenses SET expiry_date=DATE('now') WHERE id=3");
    // Yesterday is already past, the slashed date is not in the YYYY-MM-DD form, and the blank
    // date is empty: none of the three should appear in any case.
    exec("INSERT INTO licenses (app_name, vendor, type, expiry_date) VALUES "
         "('Yesterday', 'V', 'Subscription', DATE('now', '-1 day')), "
         "('Slashed', 'V', 'Subscription', strftime('%Y/%m/%d', 'now', '+1 day')), "
         "('Blank', 'V', 'Subscription', '')");
    // The expected dates are read from the same SQLite clock the command uses.
    const Rows days = rows("SELECT DATE('now'), DATE('now', '+9 days'), DATE('now', '+10 days')");
    const std::string today = "App License\tAcme\t" + days[0][0] + "\t0";
    const std::string in_nine = "Photoshop (24.1)\tAdobe\t" + days[0][1] + "\t9";
    // Licence 2's empty vendor prints as "Unknown"; the last field is the number of days left.
    const std::string in_ten = "Sketch\tUnknown\t" + days[0][2] + "\t10";
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> preference;
        Lines lines;
    } cases[] = {
        {{"expiring", "--days", "10"}, std::nullopt, {today, in_nine}},
        {{"expiring", "--days=11"}, std::nullopt, {today, in_nine, in_ten}},
        {{"expiring", "--days", "1"}, std::nullopt, {today}},
        {{"expiring", "--days", "0"}, std::nullopt, {}},
        {{"expiring", "--days", "99999999999999999999"}, std::nullopt, {today, in_nine, in_ten}},
        {{"expiring"}, std::nullopt, {today, in_nine, in_ten}}, // 30 days without the preference
        {{"expiring"}, 10, {today, in_nine}},
        {{"expiring"}, 0, {}},
        {{"expiring", "--days", "1"}, 0, {today}},
    };
    for (const auto& c : cases) {
        // Settings persist across runs, so each case clears the preference before setting its own.
        settings.values.erase("ExpiryWarningDays");
        if (c.preference)
            settings.values["ExpiryWarningDays"] = *c.preference;
        // The label adds the preference, -1 standing for none, since several cases share their
        // last argument.
        const std::string shown =
            c.arguments.back() + " preference " + std::to_string(c.preference.value_or(-1));
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << shown;
        EXPECT_EQ(lines_of(result.out), c.lines) << shown;
        EXPECT_EQ(result.err, "") << shown;
    }
}

TEST_F(CliTest, AReportThatCannotReadTheRegisterSaysSoAndFails) {
    exec("ALTER TABLE licenses RENAME COLUMN type TO kind");
    exec("ALTER TABLE licenses RENAME COLUMN expiry_date TO expires");
    // The renames rewrote the text of our triggers, which are then no longer ours: the first start
    // drops them and says so, once.
    EXPECT_EQ(run({"analytics"}).out, "Warning\nRemoved from the license database what Tessaroll does not "
                                      "make: trigger tsr_licenses_delete, trigger tsr_licenses_update.\n");
    const struct {
        std::vector<std::string> arguments;
        const char* why;
    } cases[] = {
        {{"analytics"}, "no such column: type"},
        {{"analytics", "--json"}, "no such column: type"},
        {{"expired"}, "no such column: expiry_date"},
        {{"expired", "--json"}, "no such column: expiry_date"},
        {{"expiring"}, "no such column: expiry_date"},
        {{"expiring", "--json"}, "no such column: expiry_date"},
    };
    for (const auto& c : cases) {
        // Command and argument count together tell the --json variant apart.
        const std::string shown = c.arguments[0] + " " + std::to_string(c.arguments.size());
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err, std::string("Error!\nThe license database could not be read: ") + c.why + "\n")
            << shown;
    }
}

TEST_F(CliTest, AnalyticsPrintsEveryTabTheCostsAndTheTotal) {
    // Each tab shows count and share: 2 of 3 is 66.7% and 1 of 3 is 33.3%; licence 3's NULL
    // platform reads "(None)".
    const Lines breakdowns = {"# Category",
                              "Graphics & Design\t2\t66.7%",
                              "Productivity\t1\t33.3%",
                              "# License Type",
                              "Subscription\t2\t66.7%",
                              "Lifetime\t1\t33.3%",
                              "# App Type",
                              "Desktop App\t2\t66.7%",
                              "Menu Bar App\t1\t33.3%",
                              "# Platform",
                              "macOS\t2\t66.7%",
                              "(None)\t1\t33.3%",
                              "# Architecture",
                              "Universal\t2\t66.7%",
                              "Intel x64\t1\t33.3%",
                              "# Cost"};
    // Rejoining with '\n' checks the whole output, its final newline included.
    const auto joined = [](const Lines& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    };
    const auto with_costs = [&](const Lines& costs) {
        Lines lines = breakdowns;
        lines.insert(lines.end(), costs.begin(), costs.end());
        return lines;
    };
    // Dollars and euros are each summed apart.
    const CliResult mixed = run({"analytics"});
    EXPECT_EQ(mixed.status, 0);
    // Licence 1's monthly 10 EUR counts as 12 × 10 = €120 and licence 2's annual 25.5 USD as
    // $25.5; the lifetime row shows $0.
    EXPECT_EQ(lines_of(mixed.out), with_costs({"Lifetime\t1\t$0", "Subscription\t2\t$25.5 + €120",
                                               "Total Cost of Licenses is $25.5 + €120"}));

    // One currency throughout reads as the report always read.
    exec("UPDATE licenses SET currency_code='USD'");
    // In one currency the subscriptions sum to 120 + 25.5 = 145.5.
    EXPECT_EQ(run({"analytics"}).out, joined(with_costs({"Lifetime\t1\t$0", "Subscription\t2\t$145.5",
                                                         "Total Cost of Licenses is $145.5"})));

    // Without any cost above 0 the total line is absent, as in the window.
    exec("UPDATE licenses SET cost=0");
    const Lines lines = lines_of(run({"analytics"}).out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Subscription\t2\t$0");
}

// An index that no longer matches its rows: damage that only the full integrity check finds,
// in pages the list never reads.
TEST_F(CliTest, OnlyTheCommandsThatWriteReadEveryPageFirst) {
    // The index definition is rewritten to name other columns, so its stored entries no longer
    // match the rows.
    exec("PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql='CREATE UNIQUE INDEX idx_app_vendor_ver ON "
         "licenses(notes, version, vendor)' WHERE name='idx_app_vendor_ver'");
    // list succeeds despite the broken index: reading commands skip the full check.
    const CliResult listed = run({"list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(lines_of(listed.out).size(), 3u);
    EXPECT_EQ(listed.err, "");
    const CliResult added = run({"add"});
    // add runs the integrity check before writing and reports the first mismatch it finds.
    EXPECT_TRUE(added.err.starts_with("Error!\nIntegrity check failed: row 1 missing from index"))
        << added.err;
}

// A register of an older layout is brought up to date by the first command, reading or not.
TEST_F(CliTest, AReadingCommandUpdatesAnOlderLayoutFirst) {
    // As a version from before left it: without the triggers of ours, which name every column.
    exec(
        "DROP TRIGGER tsr_licenses_insert; DROP TRIGGER tsr_licenses_update; DROP TRIGGER "
        "tsr_licenses_attach; "
        "DROP TRIGGER tsr_licenses_delete; DROP INDEX idx_license_list; DROP INDEX IF EXISTS idx_os_version; "
        "ALTER TABLE licenses DROP COLUMN os_version");
    // The search succeeds on the reduced layout, and the dropped list index is created again.
    const CliResult listed = run({"list", "--search", "photo"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "1\tPhotoshop (24.1)\n");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_schema WHERE name='idx_license_list'"), (Rows{{"1"}}));
}

TEST_F(CliTest, EveryCommandPreparesTheDatabaseFirst) {
    const std::string fresh = dir.file("sub/new.db");
    // The database lies in a subdirectory that does not yet exist; the command creates it and the
    // register inside.
    const CliResult added = run({"--db", fresh, "add"});
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(added.out, "1\n");
    const std::string original = db;
    db = fresh;
    // On an empty register the default name has no " 1" suffix.
    EXPECT_EQ(rows("SELECT app_name FROM licenses"), (Rows{{"App License"}}));
    db = original;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"3"}})); // the default register untouched

    // A file that is no database: a command that reads calls it damage, one that writes also
    // says that it cannot go on.
    const std::string junk = dir.file("junk.db");
    // 4096 bytes of 'x' form no valid SQLite header.
    write_file(junk, std::string(4096, 'x'));
    for (const std::string command : {"list", "add"}) {
        const CliResult broken = run({"--db=" + junk, command});
        EXPECT_EQ(broken.status, 1) << command;
        EXPECT_EQ(broken.out, "") << command;
        const Lines err = lines_of(broken.err);
        // Both report the damage in three lines; add adds a fourth saying it cannot read the
        // licences.
        ASSERT_EQ(err.size(), command == "list" ? 3u : 4u) << broken.err;
        EXPECT_EQ(err[0], "Error!");
        EXPECT_EQ(err[1], "Integrity check failed: file is not a database");
        EXPECT_EQ(err[2], "You should restore from a backup.");
        if (command == "add") {
            EXPECT_TRUE(err[3].starts_with("tessaroll-cli: cannot read the licences in " + junk + ": "))
                << err[3];
        }
    }
    // Neither command wrote to the file.
    EXPECT_EQ(read_file(junk), std::string(4096, 'x'));
}

} // namespace
} // namespace tessaroll::testing
