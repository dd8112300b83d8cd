/*
 * Tests the CSV and JSON exports. csv_quote, json_escape and file_stamp run on fixed cases. Then
 * export_csv and export_json run on a register holding two sample licences, and their output is
 * compared byte for byte after anonymous() replaces the UUIDs and stamp times. Further cases cover
 * an empty register, a database that is missing or lacks the licenses table, destinations that
 * cannot be created or written, and stored text of arbitrary bytes. The JSON must carry that text
 * as valid UTF-8, while the CSV keeps the bytes unchanged. Two cases read the output back with
 * python3.
 */
#include "child_process.h"
#include "exchange/csv_export.h"
#include "exchange/file_stamp.h"
#include "exchange/json_export.h"
#include "exchange_fixture.h"

#include <filesystem>

namespace tessaroll::testing {
namespace {

// A field is quoted only when it holds a comma, a double quote, LF or CR. Inner quotes are
// doubled, so a lone quote becomes four characters. Spaces, tabs and semicolons cause no quoting,
// and empty text stays empty.
TEST(CsvQuote, QuotesOnlyWhatNeedsIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Acme, Inc.", "\"Acme, Inc.\""},       {"\"", "\"\"\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},   {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},           {"  spaced  ", "  spaced  "},
        {"tab\tsemi;colon", "tab\tsemi;colon"}, {"", ""},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(csv_quote(text), quoted) << text;
}

TEST(JsonEscape, FiveReplacementsAndOtherControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\temp", "C:\\\\temp"},
        {"a\"b", "a\\u0022b"},
        {"\\\"", "\\\\\\u0022"},
        {"1\n2\r3\t4", "1\\n2\\r3\\t4"},
        {std::string("nul\0esc\x1b\x1f", 9), "nul\\u0000esc\\u001B\\u001F"},
        {"/ é \x7f", "/ é \x7f"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(json_escape(text), escaped) << text;
}

// Each byte that cannot start or continue a valid sequence becomes one U+FFFD, written as its
// three UTF-8 bytes. So a rejected four-byte sequence gives four replacements, and a lead byte cut
// short gives one replacement while the next character is kept.
TEST(JsonEscape, EveryByteThatIsNotUtf8BecomesAReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"caf\xE9", "caf" + replacement},                          // Latin-1
        {"\xFF\xFE", replacement + replacement},                   // one for each byte
        {"\xC3", replacement},                                     // cut short at the end
        {"\xC3(", replacement + "("},                              // cut short by the next character
        {"\xC0\xAF", replacement + replacement},                   // overlong "/"
        {"\xED\xA0\x80", replacement + replacement + replacement}, // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // above U+10FFFF
        {"\xC2\x9B \xE2\x80\xAE \xF0\x9F\x93\x8E", "\xC2\x9B \xE2\x80\xAE \xF0\x9F\x93\x8E"}, // valid stays
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(json_escape(text), escaped) << text;
}

// Only en_US and en_CA put the month first. The other locales listed, and en_US_POSIX, get the
// day-first pattern.
TEST(FileStamp, PatternFollowsTheLocaleAndTheTimeFollowsTheZone) {
    FakeFacts facts; // 2025-01-31 14:05:09 UTC
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"en_US", "01312025_140509"}, {"en_CA", "01312025_140509"}, {"en_GB", "31012025_140509"},
        {"fr_CA", "31012025_140509"}, {"de_DE", "31012025_140509"}, {"fr_FR", "31012025_140509"},
    };
    for (const auto& [locale, stamp] : cases) {
        facts.locale = locale;
        EXPECT_EQ(file_stamp(facts), stamp) << locale;
    }
    EXPECT_EQ(stamp_pattern("en_US"), "MMddyyyy_HHmmss");
    EXPECT_EQ(stamp_pattern("en_US_POSIX"), "ddMMyyyy_HHmmss");

    facts.locale = "en_CA";
    facts.zone = "America/Toronto";
    // Toronto is five hours behind UTC in January, so 14:05:09 becomes 09:05:09.
    EXPECT_EQ(file_stamp(facts), "01312025_090509");
    facts.zone = "Pacific/Kiritimati"; // UTC+14: already the next day
    facts.locale = "de_DE";
    // Fourteen hours ahead turns 14:05:09 on 31 January into 04:05:09 on 1 February, written day
    // first for de_DE.
    EXPECT_EQ(file_stamp(facts), "01022025_040509");
}

class ExportTest : public ExchangeTest {
  protected:
    // Licence 7 fills every column and has no attachment. Licence 9 leaves most columns NULL, has
    // a cost of 0, a padded vendor, a backslash in its notes and a stored blob. Together they make
    // empty, quoted and escaped fields all appear.
    void add_sample_licences() {
        exec("INSERT INTO licenses (id, vendor, category, app_name, version, licensee, license_key, notes, "
             "type, "
             "expiry_date, support_contact, app_type, cost, currency_code, platform, os_version, "
             "license_interval, "
             "architecture, attachment_filename, attachment_blob) VALUES "
             "(7, 'Acme, Inc.', 'Business', 'Zeta', '1.0', 'Jane', 'K-1', 'say \"hi\"', 'Lifetime', "
             "'2038-01-01', "
             "'https://a.example', 'Desktop App', 12.5, 'USD', 'macOS', '12.0', 'None', 'Universal', NULL, "
             "NULL), "
             "(9, '  Spaced  ', NULL, 'beta', NULL, NULL, NULL, 'C:\\temp', NULL, NULL, NULL, NULL, 0, NULL, "
             "NULL, "
             "NULL, NULL, NULL, 'report.pdf', 'QUJD')");
    }

    // The failure message the destination tests compare against.
    static Message error(const std::string& text) {
        return {.title = "Error!", .text = text, .kind = MessageKind::failure};
    }
};

TEST_F(ExportTest, CsvFileByteForByte) {
    add_sample_licences();
    const std::string path = dir.file("out.csv");
    const Outcome<> exported = export_csv(db, path);

    // The columns every export has, then each licence's identity, its stamps (one change for all its
    // columns when it was added) and its renewals (none).
    const std::string stamps = every_csv_stamp();
    // NULL columns export as empty fields, 12.5 stays 12.5 and 0 prints as 0.0, and HasAttachment
    // is 1 only for the licence with a blob. Each row ends with the UUID, the stamps and an empty
    // renewals field.
    EXPECT_EQ(
        anonymous(read_file(path)),
        "Vendor,Category,App Name,Version,Licensee,License Key,Notes,Type,Expiry Date,Support,App Type,Cost,"
        "Currency,Platform,OS Version,License Interval,Architecture,HasAttachment,AttachmentFilename,UUID,"
        "Change Stamps,Renewals\n"
        "\"Acme, Inc.\",Business,Zeta,1.0,Jane,K-1,\"say \"\"hi\"\"\",Lifetime,2038-01-01,https://a.example,"
        "Desktop App,12.5,USD,macOS,12.0,None,Universal,0,,U," +
            stamps +
            ",\n"
            "  Spaced  ,,beta,,,,C:\\temp,,,,,0.0,,,,,,1,report.pdf,U," +
            stamps + ",\n");
    EXPECT_EQ(
        exported.message(),
        (Message{.title = "Success!", .text = "Your licenses were successfully exported to a CSV file.\n"}));
}

TEST_F(ExportTest, JsonFileByteForByte) {
    add_sample_licences();
    // The path has no extension, and the success message names it exactly as given.
    const std::string path = dir.file("out");
    const Outcome<> exported = export_json(db, path);

    // Builds the stamps object that anonymous() should leave: each exported column maps to [T,
    // "U"], joined by a comma and a space.
    std::string stamps;
    for (const std::string_view column : exported_columns)
        stamps += (stamps.empty() ? "" : ", ") + ("\"" + std::string(column)) + "\": [T, \"U\"]";
    // Plain text order puts Zeta before beta.
    EXPECT_EQ(anonymous(read_file(path)), "[\n"
                                          "  {\n"
                                          "    \"id\": 7,\n"
                                          "    \"vendor\": \"Acme, Inc.\",\n"
                                          "    \"category\": \"Business\",\n"
                                          "    \"app_name\": \"Zeta\",\n"
                                          "    \"version\": \"1.0\",\n"
                                          "    \"licensee\": \"Jane\",\n"
                                          "    \"license_key\": \"K-1\",\n"
                                          "    \"notes\": \"say \\u0022hi\\u0022\",\n"
                                          "    \"type\": \"Lifetime\",\n"
                                          "    \"expiry_date\": \"2038-01-01\",\n"
                                          "    \"support_contact\": \"https://a.example\",\n"
                                          "    \"app_type\": \"Desktop App\",\n"
                                          "    \"cost\": \"12.5\",\n"
                                          "    \"currency\": \"USD\",\n"
                                          "    \"platform\": \"macOS\",\n"
                                          "    \"os_version\": \"12.0\",\n"
                                          "    \"license_interval\": \"None\",\n"
                                          "    \"architecture\": \"Universal\",\n"
                                          "    \"has_attachment\": 0,\n"
                                          "    \"attachment_filename\": \"\",\n"
                                          "    \"uuid\": \"U\",\n"
                                          "    \"stamps\": {" +
                                              stamps +
                                              "}\n"
                                              "  },\n"
                                              "  {\n"
                                              "    \"id\": 9,\n"
                                              "    \"vendor\": \"  Spaced  \",\n"
                                              "    \"category\": \"\",\n"
                                              "    \"app_name\": \"beta\",\n"
                                              "    \"version\": \"\",\n"
                                              "    \"licensee\": \"\",\n"
                                              "    \"license_key\": \"\",\n"
                                              "    \"notes\": \"C:\\\\temp\",\n"
                                              "    \"type\": \"\",\n"
                                              "    \"expiry_date\": \"\",\n"
                                              "    \"support_contact\": \"\",\n"
                                              "    \"app_type\": \"\",\n"
                                              "    \"cost\": \"0.0\",\n"
                                              "    \"currency\": \"\",\n"
                                              "    \"platform\": \"\",\n"
                                              "    \"os_version\": \"\",\n"
                                              "    \"license_interval\": \"\",\n"
                                              "    \"architecture\": \"\",\n"
                                              "    \"has_attachment\": 1,\n"
                                              "    \"attachment_filename\": \"report.pdf\",\n"
                                              "    \"uuid\": \"U\",\n"
                                              "    \"stamps\": {" +
                                              stamps +
                                              "}\n"
                                              "  }\n"
                                              "]");
    EXPECT_EQ(exported.message(), (Message{.title = "Success!",
                                           .text = "Licenses were successfully exported to JSON:\n" + path}));
}

// With no licences, the JSON is an opening and a closing bracket on two lines, and the CSV is only
// its header line built from the two header constants.
TEST_F(ExportTest, EmptyRegisterExports) {
    export_json(db, dir.file("empty.json"));
    export_csv(db, dir.file("empty.csv"));
    EXPECT_EQ(read_file(dir.file("empty.json")), "[\n]");
    EXPECT_EQ(read_file(dir.file("empty.csv")), std::string(csv_export_header) + csv_identity_header + "\n");
}

// A file that does not exist and a database without the licenses table are both refused. There is
// no message, but there is a reason text, and neither exporter creates the destination.
TEST_F(ExportTest, NoDatabaseOrAFailingQueryWritesNothingQuietly) {
    const std::string path = dir.file("never");
    const std::string no_table = dir.file("other.db");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(no_table.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Both exporters have the same signature, so the same checks run through a pointer to each.
    for (auto* exporter : {&export_csv, &export_json}) {
        for (const std::string& database : {dir.file("no.db"), no_table}) {
            const Outcome<> refused = exporter(database, path);
            EXPECT_EQ(refused.kind(), OutcomeKind::refused) << database;
            EXPECT_EQ(refused.message(), std::nullopt) << database;
            EXPECT_FALSE(refused.reason().text.empty()) << database;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ExportTest, UncreatableAndUnwritableDestinations) {
    add_sample_licences();
    // The missing folder makes creation fail before anything is written, and both exporters must
    // report it with the same text.
    const std::string uncreatable = dir.file("no-such-folder/out.csv");
    for (auto* exporter : {&export_csv, &export_json})
        EXPECT_EQ(exporter(db, uncreatable).message(), error("Could not create file: " + uncreatable));
    // The rest is skipped where /dev/full does not exist, since its writes are what produce the
    // write failure.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (auto* exporter : {&export_csv, &export_json}) {
        EXPECT_EQ(exporter(db, "/dev/full").message(), error("Could not write file: /dev/full"));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")); // a device is never removed
    }
}

} // namespace
} // namespace tessaroll::testing

namespace tessaroll::testing {
namespace {

// Text the import stored as it came, whatever its bytes.
TEST_F(ExportTest, AnyStoredBytesGiveValidJsonAndUnchangedCsv) {
    // The value combines invalid UTF-8 sequences from the escape tests with control bytes and
    // valid multi-byte characters.
    const std::string odd = "Bad\xFF\xFEName \xC3 \xED\xA0\x80 \x01\x1f \xC2\x9B\xE2\x80\xAE";
    {
        auto connection = Connection::open(db);
        ASSERT_TRUE(connection);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection->handle(),
                                     "INSERT INTO licenses (app_name, notes) VALUES (?1, ?1)", -1, &statement,
                                     nullptr),
                  SQLITE_OK);
        // Binding the bytes with an explicit length stores them unchanged, including the control
        // bytes, in both app_name and notes.
        sqlite3_bind_text(statement, 1, odd.data(), static_cast<int>(odd.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    const std::string json = dir.file("out.json");
    const std::string csv = dir.file("out.csv");
    export_json(db, json);
    export_csv(db, csv);

    // The row starts with empty vendor and category, then app_name, then four more fields up to
    // notes, which are empty except License Key, empty only because it was never set. Both odd
    // fields appear with their bytes unchanged. None of them needs quoting, since the value holds
    // no comma, quote or line break.
    EXPECT_NE(read_file(csv).find("\n,," + odd + ",,,," + odd + ","), std::string::npos)
        << "the CSV keeps the bytes";

    const std::string script = dir.file("read.py");
    // The script makes Python's JSON reader decode the file strictly as UTF-8. Its ascii() output
    // makes every character visible as an escape.
    write_file(script, "import json, sys\n"
                       "rows = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                       "sys.stdout.write(ascii(rows[0]['app_name']) + ascii(rows[0]['notes']))\n");
    int status = -1;
    // stderr is merged into the output, so a Python decode error appears in the assertion message.
    const std::string output = shell_output("/usr/bin/python3 '" + script + "' '" + json + "' 2>&1", status);
    ASSERT_EQ(status, 0) << output;
    const std::string expected =
        "'Bad\\ufffd\\ufffdName \\ufffd \\ufffd\\ufffd\\ufffd \\x01\\x1f \\x9b\\u202e'";
    // The same expected text appears twice because app_name and notes were stored with the same
    // value.
    EXPECT_EQ(output, expected + expected);
}

} // namespace
} // namespace tessaroll::testing
