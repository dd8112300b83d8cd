/*
 * Tests the scan CSV importer from its smallest pieces up to whole files. Field unquoting, header
 * mapping, line splitting, the architecture, category and platform tables and the upsert text are
 * each checked alone. Then ImportTest writes a file into the fixture's folder and runs
 * import_scan_csv against the fixture's register. The file tests read the licenses table back and
 * compare the message boxes the import reports, which told builds in the order the window shows
 * them. Each import's default currency is the fixture field currency, which a test sets before
 * calling import_file.
 */
#include "exchange/scan_import.h"
#include "exchange_fixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace tessaroll::testing {
namespace {

// Each pair is an input and its expected output. Spaces are trimmed outside the quotes and again
// inside them, and one quote is dropped from each end even when the other end has none. Each
// doubled quote becomes one. Four quotes lose the outer two and the remaining pair collapses to a
// single quote, while a lone quote yields an empty string.
TEST(CsvUnquote, RemovesOuterQuotesAndSpacesAndUndoublesQuotes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  plain  ", "plain"},   {"\"Acme\"", "Acme"}, {"\"\"\"\"", "\""}, {"\"\"", ""},
        {"\"open", "open"},       {"close\"", "close"}, {"a\"\"b", "a\"b"}, {"\" padded \"", "padded"},
        {"a\"\"\"\"b", "a\"\"b"}, {"  \"x\"  ", "x"},   {"\"", ""},         {"", ""},
    };
    // The field is streamed into the failure message so a broken case names its input.
    for (const auto& [field, expected] : cases)
        EXPECT_EQ(csv_unquote(field), expected) << field;
}

TEST(ColumnPositions, LowerCasesTrimsAndKeepsTheLaterDuplicate) {
    // Positions count from 1 and the empty third field is left out. version appears at 2 and again
    // at 5, and the map keeps 5.
    const auto positions = column_positions(" DisplayName ,Version,, \"vendor\",version,MinOS");
    EXPECT_EQ(positions.at("displayname"), 1u);
    EXPECT_EQ(positions.at("version"), 5u);
    EXPECT_EQ(positions.at("\"vendor\""), 4u); // header names are not unquoted
    EXPECT_EQ(positions.at("minos"), 6u);
    EXPECT_FALSE(positions.contains(""));
    EXPECT_EQ(positions.size(), 4u);
}

// Fields come back raw, with quotes and surrounding spaces intact; csv_unquote strips them later.
TEST(SplitScanLine, CommasInsideQuotedFieldsDoNotSplit) {
    using Fields = std::vector<std::string>;
    EXPECT_EQ(split_scan_line("a,\"Acme, Inc.\",b"), (Fields{"a", "\"Acme, Inc.\"", "b"}));
    // Doubled quotes inside a quoted field do not close it, so the comma between hi and you stays
    // in the first field.
    EXPECT_EQ(split_scan_line("\"say \"\"hi, you\"\"\",x"), (Fields{"\"say \"\"hi, you\"\"\"", "x"}));
    // A quote after leading spaces still opens a quoted field, so the comma inside it does not
    // split.
    EXPECT_EQ(split_scan_line(" \"q,r\" ,s"), (Fields{" \"q,r\" ", "s"}));
    EXPECT_EQ(split_scan_line("5\" disk,x"),
              (Fields{"5\" disk", "x"})); // a quote inside a bare field is text
    EXPECT_EQ(split_scan_line(",,"), (Fields{"", "", ""}));
    // A quote that never closes swallows the rest of the line, commas included, into one field.
    EXPECT_EQ(split_scan_line("\"open, never closed"), (Fields{"\"open, never closed"}));
}

TEST(ScanTables, ArchitectureCategoryAndPlatform) {
    // Matching is exact apart from letter case. Any casing of Intel alone maps to Intel x64, while
    // an unlisted name, an empty field or a leading space all fall to Other.
    const std::vector<std::pair<std::string, std::string>> architectures = {
        {"Universal", "Universal"},
        {"apple SILICON", "Apple Silicon"},
        {"arm", "ARM"},
        {"ARM64", "ARM64"},
        {"Intel x64", "Intel x64"},
        {"intel X32", "Intel x32"},
        {"Intel", "Intel x64"},
        {"INTEL", "Intel x64"},
        {"intel", "Intel x64"},
        {"x86_64", "Other"},
        {"", "Other"},
        {" arm", "Other"},
    };
    for (const auto& [field, stored] : architectures)
        EXPECT_EQ(scan_architecture(field), stored) << field;

    // Known categories match without regard to case but are stored as written, so GAMES stays
    // upper case. A near miss such as the hyphenated name, or an empty field, becomes Utilities.
    EXPECT_EQ(scan_category("Developer Tools"), "Developer Tools");
    EXPECT_EQ(scan_category("GAMES"), "GAMES");
    EXPECT_EQ(scan_category("food & drink"), "food & drink");
    EXPECT_EQ(scan_category("Sports"), "Sports");
    EXPECT_EQ(scan_category("Developer-Tools"), "Utilities");
    EXPECT_EQ(scan_category(""), "Utilities");

    // Only Universal and Apple Silicon imply a platform; the other architectures here leave it
    // empty.
    EXPECT_EQ(scan_platform("Universal"), "macOS");
    EXPECT_EQ(scan_platform("Apple Silicon"), "macOS");
    EXPECT_EQ(scan_platform("ARM64"), "");
    EXPECT_EQ(scan_platform("Other"), "");
}

TEST(ScanUpsert, StatementTextIsExact) {
    // The apostrophe in the app name checks that single quotes are doubled inside the SQL literal.
    ScanValues values{"O'Neil App", "1.0",  "Desktop App", "Universal", "Acme",
                      "Games",      "12.0", "macOS",       "0.00",      "USD"};
    // The conflict target is app name, version and vendor, so those three are never overwritten.
    // Every other column in the values, cost and currency included, is taken from the excluded
    // row.
    EXPECT_EQ(
        scan_upsert_sql(values),
        "INSERT INTO licenses (app_name, version, app_type, architecture, vendor, category, os_version, "
        "platform, cost, currency_code) VALUES ('O''Neil App','1.0','Desktop App','Universal','Acme','Games',"
        "'12.0','macOS','0.00','USD') ON CONFLICT(app_name, version, vendor) DO UPDATE SET "
        "app_type=excluded.app_type, architecture=excluded.architecture, category=excluded.category, "
        "os_version=excluded.os_version, platform=excluded.platform, cost=excluded.cost, "
        "currency_code=excluded.currency_code");
}

// Runs whole-file imports against the register the base fixture opens.
class ImportTest : public ExchangeTest {
  protected:
    // Each test can change this default before import_file to see which rows take it.
    std::string currency = "USD";

    // Every call overwrites the same scan.csv, so an import reads only the content passed to that
    // call.
    Outcome<ImportTally> import_file(const std::string& content) {
        const std::string path = dir.file("scan.csv");
        write_file(path, content);
        return import_scan_csv(db, path, currency);
    }

    // The boxes an import tells, in the order the window shows them.
    static std::vector<Message> told(const Outcome<ImportTally>& imported) {
        std::vector<Message> boxes;
        // The stop notice comes before the outcome's own message. told reads the tally, so it is
        // only used on imports that got past the header check.
        if (imported.value().limit_reached)
            boxes.push_back(import_stopped_message());
        if (imported.message())
            boxes.push_back(*imported.message());
        return boxes;
    }

    // The ten columns a scan line can set, in ScanValues order, with rows in insertion order.
    Rows licences() {
        return rows(
            "SELECT app_name, version, app_type, architecture, vendor, category, os_version, platform, "
            "cost, currency_code FROM licenses ORDER BY id");
    }

    // Gives the plain success message by default; failing imports pass their own text and the
    // incomplete kind.
    static Message
    completed(const std::string& text = "The licenses were successfully imported and updated!\n",
              MessageKind kind = MessageKind::import_complete) {
        return {.title = "Import Complete!", .text = text, .kind = kind};
    }
};

TEST_F(ImportTest, ImportsLinesUnderAHeaderInAnyCaseAndOrder) {
    currency = "CAD";
    // The header has padded, mixed-case names, an unknown Extra column and its own order, and
    // lines end in CRLF. The unknown column is ignored and each field is found by name.
    const auto imported =
        import_file(" MinOS ,DisplayName,Extra,Vendor , version,AppType,Architecture,AppStoreCategory\r\n"
                    "12.0,Pages,x,Apple,13.1,Desktop App,Universal,Productivity\r\n"
                    "   \n"
                    "10.15,Tool,x,\"Acme, Inc.\",2,Menu Bar App,x86_64,Developer-Tools\r"
                    "\n"
                    "\t\n"
                    "11,\"Say \"\"Hi\"\"\",x,Quote,1,Font,ARM64,GAMES");

    // Quoted fields are unquoted, so the vendor keeps its comma and the app name its undoubled
    // quotes. x86_64 becomes Other and Developer-Tools becomes Utilities. Of the two
    // whitespace-only lines, one is stored as a row of empty fields and the other is skipped, so
    // four lines are counted. Cost falls back to 0.0 and currency to CAD.
    EXPECT_EQ(
        licences(),
        (Rows{{"Pages", "13.1", "Desktop App", "Universal", "Apple", "Productivity", "12.0", "macOS", "0.0",
               "CAD"},
              {"Tool", "2", "Menu Bar App", "Other", "Acme, Inc.", "Utilities", "10.15", "", "0.0", "CAD"},
              {"", "", "", "Other", "", "Utilities", "", "", "0.0", "CAD"},
              {"Say \"Hi\"", "1", "Font", "ARM64", "Quote", "GAMES", "11", "", "0.0", "CAD"}}));
    EXPECT_EQ(told(imported), std::vector<Message>{completed()});
    EXPECT_EQ(imported.value().lines, 4);
    EXPECT_EQ(imported.value().failed, 0);
}

TEST_F(ImportTest, OptionalCostAndCurrencyColumns) {
    currency = "";
    // The default currency is empty here, so the second row's empty currency shows that a blank
    // field takes the argument. A field holding only a space counts as blank for cost too, which
    // falls back to 0.0.
    import_file("displayname,version,apptype,architecture,vendor,appstorecategory,minos,cost,currency\n"
                "A,1,Font,arm,V,News,10,12.5,EUR\n"
                "B,1,Font,arm,V,News,10, , \n");
    EXPECT_EQ(rows("SELECT cost, currency_code FROM licenses ORDER BY id"),
              (Rows{{"12.5", "EUR"}, {"0.0", ""}}));
}

TEST_F(ImportTest, HeaderRefusals) {
    // Each pair is a file and the names the refusal lists, always in the same fixed order whatever
    // the header order. Quoted header names are not unquoted, so a fully quoted header lacks all
    // seven. Bytes before the first name become part of it, so only displayname is missing. An
    // empty file has no header at all.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"displayname,apptype,architecture,vendor,appstorecategory\nA,B,C,D,E\n", "version, minos"},
        {"\"displayname\",\"version\",\"apptype\",\"architecture\",\"vendor\",\"appstorecategory\","
         "\"minos\"\n",
         "displayname, version, apptype, architecture, vendor, appstorecategory, minos"},
        {"\xEF\xBB\xBF"
         "displayname,version,apptype,architecture,vendor,appstorecategory,minos\nA,1,x,arm,V,News,1\n",
         "displayname"},
        {"", "displayname, version, apptype, architecture, vendor, appstorecategory, minos"},
    };
    for (const auto& [content, missing] : cases) {
        const auto refused = import_file(content);
        // A refused outcome carries a rejected_file message box instead of a tally.
        EXPECT_EQ(refused.kind(), OutcomeKind::refused);
        EXPECT_EQ(refused.message(), (Message{.title = "Error!",
                                              .text = "CSV is missing required columns:\n" + missing + "\n",
                                              .kind = MessageKind::rejected_file}));
    }
    // Refusal comes before any line is written, so four refused files leave the table empty.
    EXPECT_EQ(single("SELECT COUNT(*) FROM licenses"), "0");
}

TEST_F(ImportTest, ConflictRefreshesOnlyTheScannerColumns) {
    // The existing row fills every column, so the expectation below can tell which columns an
    // import overwrites.
    exec(
        "INSERT INTO licenses (vendor, category, app_name, version, licensee, license_key, notes, type, "
        "expiry_date, support_contact, app_type, attachment_blob, attachment_filename, attachment_extension, "
        "attachment_checksum, cost, currency_code, platform, os_version, license_interval, architecture, "
        "calendar_enabled) VALUES ('Acme', 'Business', 'Tool', '2.0', 'Jane', 'KEY-1', 'my notes', "
        "'Lifetime', "
        "'2030-05-01', 'https://acme.example', 'Driver', 'QUJD', 'abc.txt', 'txt', "
        "'902fbdd2b1df0c4f70b4a5d23525e932', 49.99, 'GBP', 'Windows', '9', 'Annually', 'Intel x32', 1)");
    currency = "JPY";
    // The padded app name is trimmed before matching, so the first line updates the existing row.
    // The second differs only in vendor case and becomes a new licence.
    const std::string file = "displayname,version,apptype,architecture,vendor,appstorecategory,minos\n"
                             "  Tool ,2.0,Desktop App,Apple Silicon,Acme,Games,13.0\n"
                             "Tool,2.0,Desktop App,Intel,acme,Games,13.0\n";
    import_file(file);
    import_file(file); // a second run adds nothing

    // SELECT * follows the table's column order. Row 1 keeps licensee, key, notes, dates,
    // attachment, cost, currency and interval, but takes app type, category, OS version, platform
    // and architecture from the file.
    EXPECT_EQ(rows("SELECT * FROM licenses ORDER BY id"),
              (Rows{{"1",
                     "Acme",
                     "Games",
                     "Tool",
                     "2.0",
                     "Jane",
                     "KEY-1",
                     "my notes",
                     "Lifetime",
                     "2030-05-01",
                     "https://acme.example",
                     "Desktop App",
                     "QUJD",
                     "abc.txt",
                     "txt",
                     "902fbdd2b1df0c4f70b4a5d23525e932",
                     "49.99", // the file has no price: the typed one stays
                     "GBP",
                     "macOS",
                     "13.0",
                     "Annually",
                     "Apple Silicon",
                     "1"},
                    // the vendor differs in case, so it is another licence with the table's defaults
                    {"2",      "acme",   "Games",  "Tool",        "2.0",    "<null>",    "<null>", "<null>",
                     "<null>", "<null>", "<null>", "Desktop App", "<null>", "<null>",    "<null>", "<null>",
                     "0.0",    "JPY",    "",       "13.0",        "<null>", "Intel x64", "0"}}));
}

// A re-scan sets a price only from a Cost or Currency column of its own; an empty field there
// still sets the default.
TEST_F(ImportTest, ARescanKeepsThePriceUnlessItsFileHasOne) {
    const std::string header = "displayname,version,apptype,architecture,vendor,appstorecategory,minos";
    // Each case appends optional columns to the header and fields to the line, and gives the price
    // the existing row should hold afterwards.
    const struct {
        std::string columns;
        std::string fields;
        Rows price;
    } cases[] = {
        {"", "", {{"25.0", "EUR"}}},
        {",cost", ",9.5", {{"9.5", "EUR"}}},
        {",currency", ",CHF", {{"25.0", "CHF"}}},
        {",cost,currency", ",9.5,CHF", {{"9.5", "CHF"}}},
        {",cost,currency", ", , ", {{"0.0", "JPY"}}},
    };
    currency = "JPY";
    for (const auto& c : cases) {
        // The row is reset before each case, so every case starts from a price of 25 in EUR.
        exec("DELETE FROM licenses; INSERT INTO licenses (app_name, version, vendor, cost, currency_code) "
             "VALUES ('Tool', '2.0', 'Acme', 25, 'EUR')");
        // In the last case the columns are present but blank, so the price is still overwritten,
        // with 0.0 and the import's default JPY.
        import_file(header + c.columns + "\nTool,2.0,Desktop App,Intel,Acme,Games,13.0" + c.fields + "\n");
        EXPECT_EQ(rows("SELECT cost, currency_code FROM licenses"), c.price) << c.columns;
    }
    // A new licence still gets the defaults.
    import_file(header + "\nNew,1,Font,arm,V,News,10\n");
    EXPECT_EQ(rows("SELECT cost, currency_code FROM licenses WHERE app_name = 'New'"),
              (Rows{{"0.0", "JPY"}}));
}

TEST_F(ImportTest, StopsAtTheRecordLimitBeforeEveryNonBlankLine) {
    // One statement fills the register with 1023 rows, one short of the 1024 limit the stop
    // message names.
    exec("INSERT INTO licenses (app_name, version, vendor) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
         "SELECT i + 1 FROM n WHERE i < 1023) SELECT 'App' || i, '1', 'V' FROM n");
    const auto imported =
        import_file("displayname,version,apptype,architecture,vendor,appstorecategory,minos\n"
                    "New,1,Font,arm,V,News,10\n"
                    "\n"
                    "App1,1,Font,arm,V,News,10\n" // would only update, yet the limit stops it
                    "Later,1,Font,arm,V,News,10\n");

    // New takes the last free place. App1 already exists and would only update, yet its app_type
    // stays null: the limit is checked before each non-blank line, not only before inserts.
    EXPECT_EQ(single("SELECT COUNT(*) FROM licenses"), "1024");
    EXPECT_EQ(single("SELECT COUNT(*) FROM licenses WHERE app_name = 'New'"), "1");
    EXPECT_EQ(single("SELECT app_type FROM licenses WHERE app_name = 'App1'"), "<null>");
    // Reaching the limit still reports completion after the stop notice, with the success text
    // since no line failed.
    EXPECT_EQ(told(imported),
              (std::vector<Message>{{.title = "Import Stopped!",
                                     .text = "The maximum license limit was reached (1024).\n",
                                     .kind = MessageKind::caution},
                                    completed()}));
}

// A line the register refuses is taken back alone; when the engine ends the import's transaction
// itself, the lines before it are gone too. Neither is called success, and the engine says why.
TEST_F(ImportTest, FailedLinesAreLeftOutAndNeverReportedAsSuccess) {
    // Each case installs a fault, imports three lines with Bad in the middle, and gives the
    // surviving rows and the one message's text. An ABORT trigger undoes only the Bad line.
    // Without the unique index every upsert fails with the engine's error. A ROLLBACK trigger ends
    // the whole transaction, so A is lost too and all three lines count as failed.
    const struct {
        const char* name;
        const char* fault;
        const char* mend;
        Rows stored;
        std::string text;
    } cases[] = {
        {"one line refused",
         "CREATE TRIGGER refuse BEFORE INSERT ON licenses WHEN NEW.app_name = 'Bad' "
         "BEGIN SELECT RAISE(ABORT, 'refused here'); END",
         "DROP TRIGGER refuse", Rows{{"A"}, {"C"}},
         "Some licenses could not be imported (1 of 3 lines).\nrefused here\n"},
        {"no unique index for the upsert", "DROP INDEX idx_app_vendor_ver",
         "CREATE UNIQUE INDEX idx_app_vendor_ver ON licenses(app_name, version, vendor)", Rows{},
         "Some licenses could not be imported (3 of 3 lines).\n"
         "ON CONFLICT clause does not match any PRIMARY KEY or UNIQUE constraint\n"},
        {"the transaction ended by the engine",
         "CREATE TRIGGER end_all BEFORE INSERT ON licenses WHEN NEW.app_name = 'Bad' "
         "BEGIN SELECT RAISE(ROLLBACK, 'all gone'); END",
         "DROP TRIGGER end_all", Rows{}, "Some licenses could not be imported (3 of 3 lines).\nall gone\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(c.fault);
        const auto imported =
            import_file("displayname,version,apptype,architecture,vendor,appstorecategory,minos\n"
                        "A,1,Font,arm,V,News,10\n"
                        "Bad,1,Font,arm,V,News,10\n"
                        "C,1,Font,arm,V,News,10\n");
        EXPECT_EQ(rows("SELECT app_name FROM licenses ORDER BY id"), c.stored);
        EXPECT_EQ(told(imported), std::vector<Message>{completed(c.text, MessageKind::import_incomplete)});
        // The table is emptied before the mend, so the recreated unique index and the next case
        // both start from no rows.
        exec("DELETE FROM licenses");
        exec(c.mend);
    }
}

TEST_F(ImportTest, NulBytesAreDroppedAndAnEndlessLineFailsAlone) {
    const std::string header = "displayname,version,apptype,architecture,vendor,appstorecategory,minos\n";
    // "Long," plus all but five of cap makes a line of exactly cap bytes, while "Endless," plus
    // the full cap is eight bytes over.
    const std::string cap(1048576, 'x'); // the longest line that is still read
    // The length 30 keeps the bytes past each embedded NUL instead of stopping at the first one.
    // Both NULs are dropped on import, giving NulApp and V.
    const auto imported = import_file(header + std::string("Nul\0App,1,Font,arm,V\0,News,10\n", 30) + //
                                      "Long," + cap.substr(5) + "\n" + // exactly at the cap
                                      "Endless," + cap + "\n" +        // above it
                                      "After,2,Font,arm,V,News,10");
    // The Long line has only two fields, so its version holds 1048571 characters and its vendor is
    // empty. The Endless line alone fails, so one of four lines is reported and After is still
    // stored.
    EXPECT_EQ(
        rows("SELECT app_name, vendor, length(version) FROM licenses ORDER BY id"),
        (Rows{{"NulApp", "V", "1"}, {"Long", "", std::to_string(cap.size() - 5)}, {"After", "V", "1"}}));
    EXPECT_EQ(told(imported),
              std::vector<Message>{completed("Some licenses could not be imported (1 of 4 lines).\n",
                                             MessageKind::import_incomplete)});
}

TEST_F(ImportTest, AnUnreadableFileIsRefusedQuietlyWithItsReason) {
    const std::string fifo = dir.file("scan.fifo");
    // A FIFO in the temp folder gives a path that exists but is not a regular file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.file("missing.csv"), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {fifo, "not a regular file"}, // never waited on for a writer
    };
    for (const auto& c : cases) {
        // import_scan_csv is called directly because import_file would write a file at the path
        // first.
        const auto refused = import_scan_csv(db, c.path, currency);
        EXPECT_EQ(refused.kind(), OutcomeKind::refused) << c.path;
        // No message box is attached; only the reason text carries the explanation.
        EXPECT_EQ(refused.message(), std::nullopt) << c.path;
        EXPECT_EQ(refused.reason().text, c.reason) << c.path;
    }
}

} // namespace
} // namespace tessaroll::testing
