/*
 * Tests the reading and importing of the CSV and JSON exports. read_exported_csv and
 * read_exported_json are first checked on their own, for what they accept and for the exact line,
 * column and reason they report; then import_exported_licenses is checked against a real register
 * through LicenseImportTest. That fixture's store() inserts raw values through bound parameters,
 * exported() gives an export ready to compare, and import_text writes a text to a file and imports
 * it. Together they check byte-exact round trips, escaping of formula cells, trimming as Save
 * applies it, renewal history, merging by name, version and publisher, the record limit, and that
 * a refused or failed import leaves the register unchanged.
 */
#include "exchange/attachments.h"
#include "exchange/csv_export.h"
#include "exchange/csv_import.h"
#include "exchange/json_export.h"
#include "exchange/json_import.h"
#include "exchange/license_import.h"
#include "exchange_fixture.h"
#include "store/renewals.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace tessaroll {

// Declared in ReadError's own namespace so that gtest finds it by argument-dependent lookup and
// prints a failed comparison as line, column and reason.
void PrintTo(const ReadError& error, std::ostream* out) {
    *out << "line " << error.line << ", column " << error.column << ": " << error.what;
}

namespace testing {
namespace {

using namespace std::string_literals;

// The header with its line end, for texts that go on with licence lines.
const std::string csv_header = csv_export_header + "\n"s;

// A CSV line of the export with the given first three fields and the rest plain.
std::string csv_line(const std::string& vendor, const std::string& category, const std::string& name) {
    // Sixteen fields follow the three given, making the 19 a line must have: HasAttachment is
    // field 18 with 0, and field 19, the attachment name, is empty. The line without its newline
    // is 62 characters long.
    return vendor + "," + category + "," + name +
           ",1.0,Ann,K,notes,Lifetime,2038-01-01,,Font,0.0,USD,,,,,0,\n";
}

std::string json_licence(const std::string& members) {
    // One licence object with every member an export writes, all empty except id 1, app_name "A"
    // and has_attachment 0. members goes in before the closing brace, so it must begin with a
    // comma. The object is 343 bytes long, so after a "[" it spans columns 2 to 344.
    return "{\"id\": 1, \"vendor\": \"\", \"category\": \"\", \"app_name\": \"A\", \"version\": \"\", "
           "\"licensee\": "
           "\"\", \"license_key\": \"\", \"notes\": \"\", \"type\": \"\", \"expiry_date\": \"\", "
           "\"support_contact\": \"\", \"app_type\": \"\", \"cost\": \"\", \"currency\": \"\", \"platform\": "
           "\"\", "
           "\"os_version\": \"\", \"license_interval\": \"\", \"architecture\": \"\", \"has_attachment\": 0, "
           "\"attachment_filename\": \"\"" +
           members + "}";
}

TEST(ReadExportedCsv, TakesQuotedFieldsOverLinesAndEitherLineEnd) {
    std::string last = csv_line("", "", "no final line end");
    // Without its newline, this line checks that the last licence may end where the text ends.
    last.pop_back();
    // The first licence line quotes a comma, doubled quotes and every kind of line end inside
    // fields, and its name is bytes that are not UTF-8; the second line ends in CR LF and quotes
    // an attachment name that holds a comma.
    const std::string text =
        csv_header + csv_line("\"Acme, \"\"Inc.\"\"\"", "\"two\nlines\r\nand a CR\r\"", "\xFF\xFE") +
        "V,C,N,1.0,Ann,K,\"\",Lifetime,2038-01-01,,Font,12.5,USD,,,,,1,\"a,b.pdf\"\r\n" + last;
    const ExportRead read = read_exported_csv(text);
    ASSERT_EQ(read.error, std::nullopt) << read.error->what;
    ASSERT_EQ(read.licenses.size(), 3u);
    EXPECT_EQ(read.licenses[0][0], "Acme, \"Inc.\"");
    EXPECT_EQ(read.licenses[0][1], "two\nlines\r\nand a CR\r");
    EXPECT_EQ(read.licenses[0][2], "\xFF\xFE");
    // Index 6 is the notes, which the second line writes as an empty quoted field.
    EXPECT_EQ(read.licenses[1][6], "");
    EXPECT_EQ(read.licenses[1][11], "12.5");
    EXPECT_EQ(read.licenses[2][16], "");
    // A header alone, with or without its line end, reads as no licences and no error.
    EXPECT_EQ(read_exported_csv(csv_header).licenses.size(), 0u);
    EXPECT_EQ(read_exported_csv(csv_export_header).error, std::nullopt);
}

TEST(ReadExportedCsv, NamesTheLineAndColumnWhereAFileIsNotOurs) {
    const std::string good = csv_line("V", "C", "N");
    // Columns count characters, not bytes: in "ä,b" the ä is two bytes but one column, so the line
    // end after field 2 is at column 4. The good line is 62 characters, so the added comma falls
    // at column 63 and field 20 begins at column 64.
    const struct {
        std::string text;
        ReadError error;
    } cases[] = {
        {"", {1, 1, "this is not the header of a Tessaroll CSV export"}},
        {"Vendor,Category,App Name,Version\n", {1, 33, "this is not the header of a Tessaroll CSV export"}},
        {"\xEF\xBB\xBF" + csv_header, {1, 1, "this is not the header of a Tessaroll CSV export"}},
        {csv_export_header + ",Extra\n"s, {1, 191, "this is not the header of a Tessaroll CSV export"}},
        {csv_header + good + "\n", {3, 1, "a line ends after field 1 of 19"}},
        {csv_header + "ä,b\n", {2, 4, "a line ends after field 2 of 19"}},
        {csv_header + good.substr(0, good.size() - 1) + ",x\n", {2, 64, "a line has more than 19 fields"}},
        {csv_header + "say \"hi\"," + good, {2, 5, "a double quote in a field that does not begin with one"}},
        {csv_header + "a\rb," + good,
         {2, 2, "a carriage return in a field that does not begin with a double quote"}},
        {csv_header + "\"closed\"x," + good, {2, 9, "a field goes on after its closing double quote"}},
        {csv_header + good + "V,C,\"never\nclosed",
         {3, 5, "the double quote that begins this field is never closed"}},
        {csv_header + "V,C,N,1.0,Ann,K,n,T,2038-01-01,,Font,0.0,USD,,,,,yes,\n",
         {2, 50, "HasAttachment is neither 0 nor 1"}},
        {csv_header + "ab" + "\0"s + "," + good, {2, 3, "a NUL character, which no licence text holds"}},
        {csv_header + "\"q\n" + "\0"s + "\"," + good, {3, 1, "a NUL character, which no licence text holds"}},
    };
    // An error never comes with licences, so a partly read file never reaches an import.
    for (const auto& c : cases) {
        const ExportRead read = read_exported_csv(c.text);
        EXPECT_EQ(read.error, c.error) << c.text;
        EXPECT_TRUE(read.licenses.empty());
    }
}

TEST(ReadExportedJson, TakesMembersInAnyOrderAndEveryEscape) {
    // The first licence gives its members in another order than json_licence, uses CR, LF and tab
    // between tokens and has a negative id.
    const std::string text =
        "\n [ {\"attachment_filename\": \"x\", \"has_attachment\": 1, \"id\": -7, \"vendor\": "
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00 é\", \"category\": \"\", "
        "\"app_name\": \"A\", \"version\": \"\", \"licensee\": \"\", \"license_key\": \"\", "
        "\"notes\": \"\", \"type\": \"\", \"expiry_date\": \"\", \"support_contact\": \"\", "
        "\"app_type\": \"\", \"cost\": \"12.5\", \"currency\": \"EUR\", \"platform\": \"\", "
        "\"os_version\": \"\", \"license_interval\": \"\", \"architecture\": \"\"}\r\n,\t" +
        json_licence("") + "]\n";
    const ExportRead read = read_exported_json(text);
    ASSERT_EQ(read.error, std::nullopt)
        << read.error->line << ":" << read.error->column << " " << read.error->what;
    ASSERT_EQ(read.licenses.size(), 2u);
    EXPECT_EQ(read.licenses[0][0], "\"\\/\b\f\n\r\té\U0001F600 é");
    // Index 11 is the cost and 12 the currency, whatever order the members came in.
    EXPECT_EQ(read.licenses[0][11], "12.5");
    EXPECT_EQ(read.licenses[0][12], "EUR");
    EXPECT_EQ(read.licenses[1][2], "A");
    // An empty array is a valid export of no licences.
    EXPECT_EQ(read_exported_json("[\n]").licenses.size(), 0u);
    EXPECT_EQ(read_exported_json("[\n]").error, std::nullopt);
}

TEST(ReadExportedJson, NamesTheLineAndColumnWhereAFileIsNotOurs) {
    const std::string one = json_licence("");
    // With the 343-byte licence after "[", an array left open fails at column 345, just past its
    // end, and anything after the licence begins at column 346; a comma spliced in before the
    // closing brace sits at column 344, so the brace that should have been a name is at 345.
    const struct {
        std::string text;
        ReadError error;
    } cases[] = {
        {"", {1, 1, "a Tessaroll JSON export begins with ["}},
        {"{}", {1, 1, "a Tessaroll JSON export begins with ["}},
        {"[\n  1]", {2, 3, "each licence is an object, beginning with {"}},
        {"[" + one + "]]", {1, 346, "there is more after the end of the export"}},
        {"[" + one + " " + one + "]", {1, 346, "a licence is followed by , or ]"}},
        {"[" + one, {1, 345, "a licence is followed by , or ]"}},
        {"[{}]", {1, 3, "the member \"id\" is missing"}},
        {"[" + json_licence(", \"extra\": \"\"") + "]",
         {1, 346, "there is no member \"extra\" in a Tessaroll export"}},
        {"[" + json_licence(", \"notes\": \"\"") + "]", {1, 346, "the member \"notes\" appears twice"}},
        {"[" + json_licence(",") + "]", {1, 345, "a name in double quotes comes here"}},
        {"[{\"id\" 1}]", {1, 8, "a member name is followed by :"}},
        {"[{\"id\": 1 \"vendor\": \"\"}]", {1, 11, "a member is followed by , or }"}},
        {"[{\"id\": 1.5}]", {1, 9, "\"id\" is a whole number"}},
        {"[{\"id\": 01}]", {1, 9, "\"id\" is a whole number"}},
        {"[{\"id\": \"7\"}]", {1, 9, "\"id\" is a whole number"}},
        {"[{\"has_attachment\": 2}]", {1, 21, "\"has_attachment\" is 0 or 1"}},
        {"[{\"has_attachment\": true}]", {1, 21, "\"has_attachment\" is 0 or 1"}},
        {"[{\"vendor\": 5}]", {1, 13, "\"vendor\" is a string in double quotes"}},
        {"[{\"vendor\": [\"a\"]}]", {1, 13, "\"vendor\" is a string in double quotes"}},
        {"[{\"vendor\": \"tab\there\"}]", {1, 17, "a control character that is not written as an escape"}},
        {"[{\"vendor\": \"caf\xE9\"}]", {1, 17, "a byte that is not UTF-8"}},
        {"[{\"vendor\": \"\\x\"}]", {1, 14, "an escape JSON does not have"}},
        {"[{\"vendor\": \"\\u00g0\"}]", {1, 14, "\\u is followed by four hexadecimal digits"}},
        {"[{\"vendor\": \"\\uD83D\"}]", {1, 14, "a surrogate without its other half"}},
        {"[{\"vendor\": \"K\\u0000\"}]", {1, 15, "a NUL character, which no licence text holds"}},
        {"[{\"vendor\": \"\\uDE00\\uD83D\"}]", {1, 14, "a surrogate without its other half"}},
        {"[{\"vendor\": \"open}]", {1, 13, "the string that begins here is never closed"}},
        {"[\n{\"app_name\":\n\"\xC3\xA9\xC3\xA9\",\n\"x\xC3\xA9\": 1}]",
         {4, 1, "there is no member \"xé\" in a Tessaroll export"}},
    };
    for (const auto& c : cases) {
        const ExportRead read = read_exported_json(c.text);
        EXPECT_EQ(read.error, c.error) << c.text;
        EXPECT_TRUE(read.licenses.empty());
    }
}

class LicenseImportTest : public ExchangeTest {
  protected:
    // A licence with the columns the exports carry, each value bound as it is.
    void store(const std::vector<std::optional<std::string>>& values) {
        auto connection = Connection::open(db);
        ASSERT_TRUE(connection);
        std::string sql = "INSERT INTO licenses (";
        // The column list comes from exported_columns, and the statement has 17 placeholders to
        // match it.
        for (std::size_t i = 0; i < exported_columns.size(); ++i)
            sql += (i ? ", " : "") + std::string(exported_columns[i]);
        sql += ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection->handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        // A value left as nullopt is never bound, so SQLite stores NULL in that column;
        // SQLITE_TRANSIENT has SQLite copy the text before the call returns.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i])
                sqlite3_bind_text(statement, int(i) + 1, values[i]->data(), int(values[i]->size()),
                                  SQLITE_TRANSIENT);
        }
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }

    // The lines of TEXT in byte order (a quoted line end counts as one).
    static std::vector<std::string> sorted_lines(const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        // Sorting lets two CSV exports with the same rows in different orders compare equal.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // A new register at NAME in the test's folder.
    std::string fresh_register(const std::string& name) {
        const std::string path = dir.file(name);
        bootstrap_database(path);
        bootstrap_database(path);
        return path;
    }

    // Every licence as the exports write them, the JSON's ids left out.
    std::string exported(bool json) {
        const std::string path = dir.file(json ? "out.json" : "out.csv");
        EXPECT_TRUE(json ? export_json(db, path) : export_csv(db, path));
        // Row ids differ between registers, so every "id": n, negative ones included, is cut to
        // "id" before comparing.
        return json ? std::regex_replace(read_file(path), std::regex("\"id\": -?[0-9]+"), "\"id\"")
                    : read_file(path);
    }

    Outcome<LicenseImportTally> import_text(const std::string& text,
                                            ExportFormat format = ExportFormat::either) {
        // Every call writes the same file, replacing the text of the last one.
        const std::string path = dir.file("import");
        write_file(path, text);
        return import_exported_licenses(db, path, format);
    }
};

// Any register without attachments comes back from either export byte for byte, whatever its texts
// (as Save stores them).
TEST_F(LicenseImportTest, ExportDeleteAllImportExportGivesTheSameBytes) {
    using Values = std::vector<std::optional<std::string>>;
    // Commas, quotes, inner spaces, line breaks and a text that is a link must all come back
    // unchanged.
    store({"Acme, \"Inc.\"", "Business", "spaced out", "1.0", "O'Brien", "K E\u2003Y",
           "line one\nline two\n\nthree\n", "Lifetime", "2038-01-01", "https://x.example/?a=1,b=2", "Font",
           "12.5", "EUR", "macOS", "14.6", "None", "Universal"});
    // Bytes that are not UTF-8 and a control byte must also pass both exports unchanged.
    store({"\xFF\xFE not UTF-8 \xC3", "", "Bytes", "", "", "", "control\x01byte", "", "", "", "", "0", "", "",
           "", "", ""});
    Values nulls(17, std::nullopt); // every column NULL but the name, the cost too
    nulls[2] = "Nulls";
    store(nulls);
    // The SQL in the notes is bound as a value and must come back as plain text.
    store({"", "", "Costly", "", "", "", "'; DROP TABLE licenses; --", "", "", "", "", "0", "", "", "", "",
           ""});
    // 1e300 is a cost near the top of the double range.
    store({"", "", "Huge", "2", "", "", "", "", "", "", "", "1e300", "", "", "", "", ""});

    // db is reset at the start of each pass, because the loop body points it at a fresh register.
    const std::string original = db;
    for (const bool json : {false, true}) {
        db = original;
        const std::string first = exported(json);
        const std::string file = dir.file(json ? "first.json" : "first.csv");
        // A copy of the export to import from, since each later call to exported() overwrites
        // out.json or out.csv.
        write_file(file, read_file(dir.file(json ? "out.json" : "out.csv")));
        // Into another register: the licences come with their identities and stamps.
        db = fresh_register(json ? "json.db" : "csv.db");
        const Outcome<LicenseImportTally> imported = import_exported_licenses(db, file, ExportFormat::either);
        ASSERT_TRUE(imported) << imported.reason().text;
        // All five stored licences are new to the fresh register.
        EXPECT_EQ(imported.value().added, 5);
        // The CSV follows the table's order, which the merge does not keep.
        if (json)
            EXPECT_EQ(exported(json), first);
        else
            EXPECT_EQ(sorted_lines(exported(json)), sorted_lines(first));
        // Deleted after the file was written, they stay deleted.
        exec("DELETE FROM licenses");
        const Outcome<LicenseImportTally> again = import_exported_licenses(db, file, ExportFormat::either);
        ASSERT_TRUE(again);
        EXPECT_EQ(again.value().added, 0);
        // left_deleted counts the five licences the file would have brought back; the message
        // below reports them.
        EXPECT_EQ(again.value().left_deleted, 5);
        EXPECT_EQ(
            again.message()->text,
            "The licenses were successfully imported and updated!\n0 added, 0 updated, 5 left deleted.\n");
        EXPECT_EQ(single("SELECT count(*) FROM licenses"), "0");
    }
}

// A text a spreadsheet would run leaves as text, and comes back as it was.
TEST_F(LicenseImportTest, FormulaCellsLeaveAsTextAndComeBackAsTheyWere) {
    // The cells begin with =, +, @, -, a tab or a quote; -5 in the notes and +7 in the OS version
    // are plain numbers.
    store({"=HYPERLINK(\"http://x\",\"y\")", "+1+1", "@SUM(A1)", "-2+3", "\tTab", "'=kept", "-5", "", "", "",
           "", "3.50", "", "", "+7", "'plain", "=="});
    const std::string first = exported(false);
    // The second line of the export, the only licence, put through anonymous() before comparing.
    const std::string line = anonymous(first.substr(first.find('\n') + 1));
    // A quote is added only where the text would start a formula: "'=kept" gains a second quote,
    // "'plain" gains none, and -5 and +7 stay bare.
    EXPECT_EQ(line,
              "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'+1+1,'@SUM(A1),'-2+3,'\tTab,''=kept,-5,,,,,3.5,,,"
              "+7,'plain,'==,0,,U," +
                  every_csv_stamp() + ",\n");
    write_file(dir.file("first.csv"), first);
    db = fresh_register("copy.db");
    ASSERT_TRUE(import_exported_licenses(db, dir.file("first.csv"), ExportFormat::csv));
    // The tab goes as Save's rule takes it out; every other cell comes back as it was.
    EXPECT_EQ(exported(false), std::regex_replace(first, std::regex(",'\tTab,"), ",Tab,"));
    // Read back from the table, the vendor and version have lost the quote the export added, while
    // "'plain" keeps its own.
    EXPECT_EQ(rows("SELECT vendor, version, licensee, license_interval FROM licenses"),
              (Rows{{"=HYPERLINK(\"http://x\",\"y\")", "-2+3", "Tab", "'plain"}}));
}

// An import stores each text as Save would (the notes keep their line breaks), and finds the
// licence Save would have stored under the name, version and publisher the file gives.
TEST_F(LicenseImportTest, TextsAreStoredAsSaveStoresThem) {
    const std::string stored = "SELECT vendor, app_name, version, licensee, license_key, notes FROM licenses";
    // The existing row that the CSV line below must match once its texts are trimmed as Save trims
    // them.
    exec("INSERT INTO licenses (vendor, app_name, version, notes) VALUES ('Acme', 'Tool', '1.0', 'old')");
    // The name, version and vendor carry spaces, a tab, a non-breaking space and a CR LF around
    // them; the key's tab and newline are removed; the notes lose their leading space, and their
    // CR LF and lone CR both become LF.
    const Outcome<LicenseImportTally> by_name =
        import_text(csv_header + "\" Acme\t\",,\"Tool\xC2\xA0\",\"1.0\r\n\",O'Brien\t,\"K\tE\nY\","
                                 "\" one\r\ntwo\r\",,,,,,,,,,,0,\n",
                    ExportFormat::csv);
    ASSERT_TRUE(by_name) << by_name.reason().text;
    EXPECT_EQ(by_name.value().updated, 1);
    EXPECT_EQ(by_name.value().added, 0);
    EXPECT_EQ(rows(stored), (Rows{{"Acme", "Tool", "1.0", "O'Brien", "KEY", "one\ntwo\n"}}));

    // Licences with identities go through a copy of their own, which stores them the same way.
    const std::string target = db;
    db = fresh_register("raw.db");
    store({"\tVendor ", "", "Editor\n", "2", "", "A\tB", "x\r\ny", "", "", "", "", "0", "", "", "", "", ""});
    const std::string file = dir.file("raw.json");
    ASSERT_TRUE(export_json(db, file));
    db = target;
    const Outcome<LicenseImportTally> identified = import_exported_licenses(db, file, ExportFormat::json);
    ASSERT_TRUE(identified) << identified.reason().text;
    EXPECT_EQ(identified.value().added, 1);
    // Trimmed in the same way as the CSV path above: vendor and name stripped, the key's tab
    // removed and the notes' CR LF made LF.
    EXPECT_EQ(rows(stored + " WHERE app_name = 'Editor'"),
              (Rows{{"Vendor", "Editor", "2", "", "AB", "x\ny"}}));
}

TEST_F(LicenseImportTest, TheJsonExportCarriesTheRenewalHistory) {
    // Licence 7 renews monthly and is renewed twice below; licence 8 is never renewed.
    exec("INSERT INTO licenses (id, app_name, expiry_date, license_interval, cost, currency_code) VALUES "
         "(7, 'Editor', '2025-01-31', 'Monthly', 10, 'EUR'), (8, 'Plain', '2038-01-01', 'None', 0, 'USD')");
    RenewalRequest request;
    // The first request sets only the date, yet the expected JSON records 10 EUR for it, the
    // licence's own cost; monthly from 2025-01-31 gives a new expiry of 2025-02-28.
    request.on = "2025-01-20";
    ASSERT_TRUE(renew_license(db, 7, request));
    request.on = "2025-02-20";
    request.price = 12.5;
    request.currency_code = "USD";
    ASSERT_TRUE(renew_license(db, 7, request));
    const std::string history = "SELECT renewed_on, term, previous_expiry, new_expiry, price, currency_code, "
                                "previous_price, previous_currency_code FROM tsr_renewals ORDER BY id";
    const Rows before = rows(history);

    const std::string first = exported(true);
    EXPECT_NE(first.find("]},\n    \"renewals\": [\n      {\"renewed_on\": "
                         "\"2025-01-20\", \"term\": \"Monthly\", \"previous_expiry\": \"2025-01-31\", "
                         "\"new_expiry\": \"2025-02-28\", \"price\": \"10\", \"currency\": \"EUR\", "
                         "\"previous_price\": \"\", \"previous_currency\": \"\"},\n"),
              std::string::npos)
        << first;
    // A licence never renewed has no "renewals".
    EXPECT_NE(first.find("]}\n  }\n]"), std::string::npos) << first;

    // Copied away because exported() overwrites out.json when it is next called.
    write_file(dir.file("first.json"), read_file(dir.file("out.json")));
    db = fresh_register("copy.db");
    ASSERT_TRUE(import_exported_licenses(db, dir.file("first.json"), ExportFormat::json));
    EXPECT_EQ(rows(history), before);
    EXPECT_EQ(exported(true), first);
    // Imported again, no renewal is there twice.
    ASSERT_TRUE(import_exported_licenses(db, dir.file("first.json"), ExportFormat::json));
    EXPECT_EQ(rows(history), before);

    // "end of February" is still a valid JSON string, so the reader takes it and the refusal comes
    // from checking the renewal.
    const Outcome<LicenseImportTally> refused = import_text(
        std::regex_replace(read_file(dir.file("out.json")), std::regex("\"new_expiry\": \"2025-02-28\""),
                           "\"new_expiry\": \"end of February\""));
    EXPECT_EQ(refused.kind(), OutcomeKind::refused);
    ASSERT_TRUE(refused.message());
    EXPECT_NE(refused.message()->text.find("a renewal with a date or price that is none"), std::string::npos)
        << refused.message()->text;
    const Outcome<LicenseImportTally> nul =
        import_text(std::regex_replace(read_file(dir.file("out.json")), std::regex("\"term\": \"Monthly\""),
                                       "\"term\": \"Month\\u0000ly\""));
    ASSERT_TRUE(nul.message());
    EXPECT_NE(nul.message()->text.find("a NUL character"), std::string::npos) << nul.message()->text;
    // Neither refused file stored a renewal.
    EXPECT_EQ(rows(history), before);
}

TEST_F(LicenseImportTest, MergesByNameVersionAndPublisherKeepingAttachmentsAndTicks) {
    // The two rows share name and version, and only the vendor tells them apart, so a CSV line
    // with an empty vendor must match the row whose vendor is NULL.
    exec("INSERT INTO licenses (app_name, version, vendor, license_key, calendar_enabled) VALUES "
         "('Tool', '1.0', 'Acme', 'OLD', 1), ('Tool', '1.0', NULL, 'NO VENDOR', 0)");
    const std::string document = dir.file("receipt.pdf");
    // A 1 MiB file attached to licence 1; its blob, name, extension and checksum must come through
    // both merges untouched.
    write_file(document, std::string(1024 * 1024, '\x42'));
    ASSERT_TRUE(attach_file(db, 1, document));
    const Rows attachment = rows("SELECT attachment_blob, attachment_filename, attachment_extension, "
                                 "attachment_checksum FROM licenses WHERE id = 1");

    // The register's own JSON export merged back changes nothing, the attachment included.
    const std::string before = exported(true);
    // The register's own JSON export, imported again, must update nothing.
    const Outcome<LicenseImportTally> again = import_text(read_file(dir.file("out.json")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value().updated, 0);
    EXPECT_EQ(exported(true), before);

    // The first line matches licence 1 and sets its licensee, key, cost and currency; the second
    // matches the NULL-vendor row; the third is version 2.0 and so a new licence, flagged as
    // having an attachment named gone.pdf.
    const Outcome<LicenseImportTally> merged =
        import_text(csv_header + "Acme,,Tool,1.0,Ann,NEW,,,,,,25.0,EUR,,,,,0,\n" +
                    ",,Tool,1.0,,CHANGED,,,,,,,,,,,,0,\n" + "Acme,,Tool,2.0,,FRESH,,,,,,,,,,,,1,gone.pdf\n");
    ASSERT_TRUE(merged) << merged.reason().text;
    EXPECT_EQ(merged.value().added, 1);
    EXPECT_EQ(merged.value().updated, 2);
    EXPECT_EQ(merged.message(), (Message{.title = "Import Complete!",
                                         .text = "The licenses were successfully imported and updated!\n"
                                                 "1 added, 2 updated.\n",
                                         .kind = MessageKind::import_complete}));
    // Licence 1 keeps its calendar tick and attachment name though the CSV carries neither; the
    // new licence 3 gets no attachment from the flag and name alone.
    EXPECT_EQ(rows("SELECT id, version, vendor, license_key, cost, currency_code, calendar_enabled, "
                   "attachment_filename FROM licenses ORDER BY id"),
              (Rows{{"1", "1.0", "Acme", "NEW", "25.0", "EUR", "1", "receipt.pdf"},
                    {"2", "1.0", "", "CHANGED", "", "", "0", "<null>"},
                    {"3", "2.0", "Acme", "FRESH", "", "", "0", "<null>"}}));
    // The blob and checksum are unchanged, though the CSV line for licence 1 says HasAttachment 0.
    EXPECT_EQ(rows("SELECT attachment_blob, attachment_filename, attachment_extension, attachment_checksum "
                   "FROM licenses WHERE id = 1"),
              attachment);
}

TEST_F(LicenseImportTest, StopsWhereALicenceToAddMeetsTheRecordLimit) {
    // 1023 licences named App1 to App1023, all version 1.0 from vendor V.
    exec("INSERT INTO licenses (app_name, version, vendor) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
         "SELECT i + 1 FROM n WHERE i < 1023) SELECT 'App' || i, '1.0', 'V' FROM n");
    // App1 and App2 exist and would be updated; New, Newer and Newest are new. One more row fits,
    // so App1 is updated and New added; the import then stops at Newer, and Newer, App2 and Newest
    // make the 3 left out.
    const Outcome<LicenseImportTally> imported =
        import_text(csv_header + csv_line("V", "", "App1") + csv_line("V", "", "New") +
                    csv_line("V", "", "Newer") + csv_line("V", "", "App2") + csv_line("V", "", "Newest"));
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported.value().limit_reached);
    EXPECT_EQ(imported.value().left_out, 3);
    EXPECT_EQ(imported.message()->text,
              "The licenses were successfully imported and updated!\n1 added, 1 updated, 3 not imported.\n");
    // 1023 existing rows and New make 1024.
    EXPECT_EQ(single("SELECT COUNT(*) FROM licenses"), "1024");
    // Only App1 and New received the line's licensee; App2 was never updated.
    EXPECT_EQ(rows("SELECT app_name, licensee FROM licenses WHERE licensee IS NOT NULL ORDER BY id"),
              (Rows{{"App1", "Ann"}, {"New", "Ann"}}));
}

// What Save would refuse, a text past its ceiling or a NUL is refused with its place, never its
// value, and nothing of the file is stored.
TEST_F(LicenseImportTest, ALicenceSaveWouldRefuseIsRefusedWithItsPlace) {
    exec("INSERT INTO licenses (app_name, version, vendor, license_key) VALUES ('N', '1.0', 'V', 'KEPT')");
    // The fields after the notes, type to attachment name, so each case controls only the first
    // seven fields.
    const std::string line = ",Lifetime,2038-01-01,,Font,0.0,USD,,,,,0,\n";
    std::string nul_key = json_licence("");
    // 17 is the length of the empty member "license_key": "", which is replaced by a key ending in
    // an escaped NUL; the checks below make sure the key never appears in the message.
    nul_key.replace(nul_key.find("\"license_key\": \"\""), 17,
                    "\"license_key\": \"ABCD-EFGH-SECRET-9999\\u0000\"");
    // Several cases give the seeded row's vendor, name and version, so a merge that skipped the
    // checks would have updated that row. The cost field begins at column 39, after the 38
    // characters "V,,N,1.0,,,,Lifetime,2038-01-01,,Font,". The NUL's column is its index plus 1
    // for the leading "[" plus 1 for counting from 1.
    const struct {
        std::string text;
        std::string where;
    } cases[] = {
        {csv_header + csv_line("V", "", "N") + ",,   ,1,,,x" + line,
         "line 3, column 3: a licence has no app name"},
        {csv_header + "V,,N,1.0,,,,Lifetime,2038-01-01,,Font,-5,USD,,,,,0,\n",
         "line 2, column 39: the cost is not a price of 0 or more"},
        {csv_header + "V,,N,1.0,,,,Lifetime,2038-01-01,,Font,1e400,USD,,,,,0,\n",
         "line 2, column 39: the cost is not a price of 0 or more"},
        {csv_header + "V,,N,1.0,,,,Lifetime,9999-99-99,,Font,1,USD,,,,,0,\n",
         "line 2, column 22: the expiry date is not a day written yyyy-MM-dd"},
        {csv_header + "V,,N,1.0,,,,Subscription,2038-01-01,,Font,1,USD,,,,,0,\n",
         "line 2, column 26: a subscription has no expiry date"},
        {csv_header + "V,,N,1.0,,," + std::string(65537, 'n') + line,
         "line 2, column 12: the notes is longer than 65536 bytes"},
        {"[" + nul_key + "]", "line 1, column " + std::to_string(nul_key.find("\\u0000") + 2) +
                                  ": a NUL character, which no licence text holds"},
    };
    for (const auto& c : cases) {
        const Outcome<LicenseImportTally> refused = import_text(c.text);
        EXPECT_EQ(refused.kind(), OutcomeKind::refused) << c.where;
        ASSERT_TRUE(refused.message());
        // The place and reason end the message, after ":\n".
        EXPECT_TRUE(refused.message()->text.ends_with(":\n" + c.where + ".\n")) << refused.message()->text;
        EXPECT_EQ(refused.message()->text.find("SECRET"), std::string::npos);
    }
    // The seeded row is still the only one and keeps its key and its NULL notes.
    EXPECT_EQ(rows("SELECT app_name, license_key, notes FROM licenses"), (Rows{{"N", "KEPT", "<null>"}}));
}

// A file that is not ours, or a merge the register refuses, stores nothing.
TEST_F(LicenseImportTest, ARefusedFileOrMergeChangesNothing) {
    exec("INSERT INTO licenses (app_name) VALUES ('Kept')");
    // The quote that opens field 2 runs on to the end of the text.
    const Outcome<LicenseImportTally> csv = import_text(csv_header + "a,\"b\n");
    EXPECT_EQ(csv.kind(), OutcomeKind::refused);
    EXPECT_EQ(
        csv.message(),
        (Message{.title = "Error!",
                 .text = "The file is not a Tessaroll CSV export:\nline 2, column 3: the double quote that "
                         "begins this field is never closed.\n",
                 .kind = MessageKind::rejected_file}));
    // The x at column 9 is not a number, so the JSON reader refuses the file.
    const Outcome<LicenseImportTally> json = import_text("[{\"id\": x}]", ExportFormat::json);
    ASSERT_TRUE(json.message());
    EXPECT_EQ(json.message()->text,
              "The file is not a Tessaroll JSON export:\nline 1, column 9: \"id\" is a whole number.\n");
    // Told by its command, a JSON file read as CSV fails at its first byte.
    EXPECT_EQ(import_text("[\n]", ExportFormat::csv).message()->text,
              "The file is not a Tessaroll CSV export:\nline 1, column 1: this is not the header of a "
              "Tessaroll CSV export.\n");
    const Outcome<LicenseImportTally> missing =
        import_exported_licenses(db, dir.file("missing.csv"), ExportFormat::either);
    EXPECT_EQ(missing.kind(), OutcomeKind::refused);
    // The message gives the path and then the system's error text.
    EXPECT_EQ(missing.message()->text,
              "Could not read file: " + dir.file("missing.csv") + "\nNo such file or directory\n");

    // The trigger makes the register itself refuse the second licence after the first was
    // accepted.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON licenses WHEN NEW.app_name = 'Bad' "
         "BEGIN SELECT RAISE(ABORT, 'refused by the register'); END");
    const Outcome<LicenseImportTally> refused =
        import_text(csv_header + csv_line("", "", "Good") + csv_line("", "", "Bad"));
    // Failed, not refused: the file is valid but storing it failed, and the Good row inserted
    // before it does not remain.
    EXPECT_EQ(refused.kind(), OutcomeKind::failed);
    EXPECT_EQ(refused.message()->text, "The licenses could not be imported: refused by the register\n");
    EXPECT_EQ(rows("SELECT app_name FROM licenses"), (Rows{{"Kept"}}));
}

} // namespace
} // namespace testing
} // namespace tessaroll
