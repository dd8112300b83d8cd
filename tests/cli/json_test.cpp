/*
 * Checks the JSON the tool writes: licences from list and show, expired and expiring licences,
 * analytics, monthly costs and exchange rates, and the escaping of stored notes. Output is parsed
 * with the fuzzing reader, and members() flattens each object into name and value-text pairs in
 * document order, so a test can compare whole objects, member order included. A fixed table gives
 * licence 1 as expected with its key masked, and with() derives variants of it. The rate tests
 * also check the tab-separated output and the converted totals that rates add to analytics and
 * costs.
 */
#include "cli_fixture.h"
#include "json_reader.h"

#include <utility>

namespace tessaroll::testing {
namespace {

using fuzzing::JsonValue;
using Kind = JsonValue::Kind;
// An object's members as compared here: a string in double quotes, a number as written.
using Members = std::vector<std::pair<std::string, std::string>>;

// On a parse failure, records a non-fatal failure naming the reason and the document, and returns
// a default JsonValue so the test goes on to report its own mismatches.
JsonValue parsed(const std::string& document) {
    std::string why;
    const auto value = fuzzing::read_json(document, why);
    if (!value) {
        ADD_FAILURE() << why << " in\n" << document;
        return {};
    }
    return *value;
}

// Keeps string values in double quotes and numbers as written, so the text 1 and the number 1
// never compare equal; names and items are parallel arrays, entry i of each forming one member.
Members members(const JsonValue& object) {
    EXPECT_EQ(object.kind, Kind::object);
    Members result;
    for (std::size_t i = 0; i < object.names.size(); ++i) {
        const JsonValue& value = object.items[i];
        // Nested arrays or objects are flagged, since their text would not stand for them.
        EXPECT_TRUE(value.kind == Kind::string || value.kind == Kind::number) << object.names[i];
        result.emplace_back(object.names[i],
                            value.kind == Kind::string ? '"' + value.text + '"' : value.text);
    }
    return result;
}

// Licence 1 as list and show give it, member order included; the key reads as eight asterisks
// unless --reveal is passed.
const Members photoshop = {{"id", "1"},
                           {"vendor", "\"Adobe\""},
                           {"category", "\"Graphics & Design\""},
                           {"app_name", "\"Photoshop\""},
                           {"version", "\"24.1\""},
                           {"licensee", "\"Ann\""},
                           {"license_key", "\"********\""},
                           {"notes", "\"line one\nline two\""},
                           {"type", "\"Subscription\""},
                           {"expiry_date", "\"2020-03-01\""},
                           {"support_contact", "\"https://adobe.example\""},
                           {"app_type", "\"Desktop App\""},
                           {"attachment_filename", "\"\""},
                           {"cost", "10.0"},
                           {"platform", "\"macOS\""},
                           {"os_version", "\"13.0\""},
                           {"license_interval", "\"Monthly\""},
                           {"architecture", "\"Universal\""},
                           {"calendar_enabled", "1"},
                           {"currency_code", "\"EUR\""}};

// Takes the object by value and returns the changed copy; every member with that name is replaced,
// and a name not present leaves it unchanged.
Members with(Members object, const std::string& name, const std::string& value) {
    for (auto& [key, text] : object) {
        if (key == name)
            text = value;
    }
    return object;
}

// list returns three licences in the order 3, 1, 2, so licence 1 is the middle item.
TEST_F(CliTest, ListAndShowJsonHoldEveryColumnWithTheKeyMaskedUnlessRevealed) {
    const CliResult listed = run({"list", "--json"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    const JsonValue list = parsed(listed.out);
    ASSERT_EQ(list.kind, Kind::array);
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(members(list.items[1]), photoshop);
    std::vector<std::string> ids; // in the list's order
    for (const JsonValue& item : list.items)
        ids.push_back(members(item)[0].second);
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "2"}));
    // Member 12 is attachment_filename and member 13 is cost, counting from id at 0 in the table
    // above.
    EXPECT_EQ(members(list.items[2])[12],
              (std::pair<std::string, std::string>{"attachment_filename", "\"receipt.pdf\""}));
    EXPECT_EQ(members(list.items[2])[13], (std::pair<std::string, std::string>{"cost", "25.5"}));

    // --reveal with --json shows the real key; the search matches only one licence.
    const JsonValue found = parsed(run({"list", "--search", "adobe", "--json", "--reveal"}).out);
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(members(found.items[0]), with(photoshop, "license_key", "\"PS-KEY-1\""));
    // A search with no match still prints a valid, empty array.
    EXPECT_EQ(run({"list", "--search", "nothing like it", "--json"}).out, "[]\n");

    const CliResult shown = run({"show", "1", "--json"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(members(parsed(shown.out)), photoshop);
    // --reveal and --json may come in either order.
    EXPECT_EQ(members(parsed(run({"show", "1", "--reveal", "--json"}).out)),
              with(photoshop, "license_key", "\"PS-KEY-1\""));
}

// Notes are overwritten with raw SQL, blobs that are no valid UTF-8 and control characters among
// them, and both show and list must still print a document the reader accepts, with notes holding
// the expected text.
TEST_F(CliTest, JsonKeepsEveryStoredTextValid) {
    const struct {
        const char* stored; // SQL
        std::string read;   // the string the document holds
    } cases[] = {
        {"X'636166E9'", "caf\xEF\xBF\xBD"}, // a Latin-1 byte
        {"X'41C0AF42'", "A\xEF\xBF\xBD\xEF\xBF\xBD"
                        "B"},
        {"X'EDA080'", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"'say \"hi\" \\ ' || char(9) || char(1) || char(127)", "say \"hi\" \\ \t\x01\x7f"},
        {"'Ünïcødé 😀'", "Ünïcødé 😀"},
    };
    for (const auto& c : cases) {
        // Each case is spliced into the statement as an SQL expression, not bound as a value.
        exec(std::string("UPDATE licenses SET notes=") + c.stored + " WHERE id=1");
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"show", "1", "--json"}, {"list", "--search", "photoshop", "--json"}}) {
            const JsonValue document = parsed(run(arguments).out);
            // show prints one object and list an array, so the object is taken from whichever came
            // back.
            const JsonValue& object =
                document.kind == Kind::array && !document.items.empty() ? document.items[0] : document;
            const Members read = members(object);
            ASSERT_EQ(read.size(), photoshop.size()) << c.stored;
            // Member 7 is notes.
            EXPECT_EQ(read[7].second, '"' + c.read + '"') << c.stored << " " << arguments[0];
        }
    }
}

// Expired licences come oldest first with five members each; expiring ones add days_left and are
// ordered by it.
TEST_F(CliTest, ExpiredAndExpiringJsonNameEachLicenceById) {
    const CliResult expired = run({"expired", "--json"});
    EXPECT_EQ(expired.status, 0);
    EXPECT_EQ(expired.err, "");
    const JsonValue licences = parsed(expired.out);
    ASSERT_EQ(licences.items.size(), 2u);
    EXPECT_EQ(members(licences.items[0]), (Members{{"id", "3"},
                                                   {"app_name", "\"App License\""},
                                                   {"version", "\"\""},
                                                   {"vendor", "\"Acme\""},
                                                   {"expiry_date", "\"2019-12-31\""}}));
    EXPECT_EQ(members(licences.items[1])[0].second, "1");

    // Licence 1 now expires in three days and licence 2 today, both within the five-day window.
    exec("UPDATE licenses SET expiry_date=DATE('now', '+3 days') WHERE id=1");
    exec("UPDATE licenses SET expiry_date=DATE('now') WHERE id=2");
    // Today's date is read from SQLite itself, so the expected text matches the clock the engine
    // uses.
    const Rows days = rows("SELECT DATE('now'), DATE('now', '+3 days')");
    const std::string today = days[0][0];
    const std::string in_three = days[0][1];
    const CliResult expiring = run({"expiring", "--days", "5", "--json"});
    EXPECT_EQ(expiring.status, 0);
    const JsonValue soon = parsed(expiring.out);
    ASSERT_EQ(soon.items.size(), 2u);
    EXPECT_EQ(members(soon.items[0]), (Members{{"id", "2"},
                                               {"app_name", "\"Sketch\""},
                                               {"version", "\"\""},
                                               {"vendor", "\"\""},
                                               {"expiry_date", '"' + today + '"'},
                                               {"days_left", "0"}}));
    EXPECT_EQ(members(soon.items[1])[5], (std::pair<std::string, std::string>{"days_left", "3"}));
    EXPECT_EQ(members(soon.items[1])[4].second, '"' + in_three + '"');

    // Without any, the document is an empty array and the message goes to standard error.
    exec("UPDATE licenses SET expiry_date='2038-01-01'");
    // With no expired licence the array is empty and a message goes to standard error; expiring
    // adds no message.
    const CliResult none = run({"expired", "--json"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "[]\n");
    EXPECT_EQ(none.err, "No Expired Licenses!\nThere are no licenses found with an expiration date.\n");
    const CliResult nothing_soon = run({"expiring", "--json"});
    EXPECT_EQ(nothing_soon.status, 0);
    EXPECT_EQ(nothing_soon.out, "[]\n");
    EXPECT_EQ(nothing_soon.err, "");
}

// Eight top-level members in a fixed order: the five tallies, the costs, the total sentence and
// the per-currency totals.
TEST_F(CliTest, AnalyticsJsonHoldsEveryTabTheCostsAndTheTotal) {
    const CliResult result = run({"analytics", "--json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const JsonValue report = parsed(result.out);
    ASSERT_EQ(report.kind, Kind::object);
    EXPECT_EQ(report.names, (std::vector<std::string>{"Category", "License Type", "App Type", "Platform",
                                                      "Architecture", "Cost", "total", "totals"}));
    ASSERT_EQ(report.items.size(), 8u);
    const JsonValue& platforms = report.items[3];
    // Two licences of three name macOS, 2/3 rounding to 66.7%, and one names no platform, 1/3
    // giving 33.3%.
    ASSERT_EQ(platforms.items.size(), 2u);
    EXPECT_EQ(members(platforms.items[0]),
              (Members{{"value", "\"macOS\""}, {"count", "2"}, {"share", "\"66.7%\""}}));
    EXPECT_EQ(members(platforms.items[1]),
              (Members{{"value", "\"(None)\""}, {"count", "1"}, {"share", "\"33.3%\""}}));
    const JsonValue& costs = report.items[5];
    ASSERT_EQ(costs.items.size(), 2u);
    // Licence 1's 10 EUR a month gives €120 a year beside licence 2's $25.5; currencies stand side
    // by side and are not summed.
    EXPECT_EQ(members(costs.items[1]),
              (Members{{"value", "\"Subscription\""}, {"count", "2"}, {"yearly_cost", "\"$25.5 + €120\""}}));
    EXPECT_EQ(report.items[6].text, "Total Cost of Licenses is $25.5 + €120");
    // Each currency's total as a number, never one sum of them all.
    const JsonValue& totals = report.items[7];
    ASSERT_EQ(totals.items.size(), 2u);
    EXPECT_EQ(members(totals.items[0]), (Members{{"currency", "\"USD\""}, {"amount", "25.5"}}));
    EXPECT_EQ(members(totals.items[1]), (Members{{"currency", "\"EUR\""}, {"amount", "120.0"}}));

    // With every cost zero, only one member follows Cost, so one of the two totals is left out.
    exec("UPDATE licenses SET cost=0");
    const JsonValue free = parsed(run({"analytics", "--json"}).out);
    EXPECT_EQ(free.names[free.names.size() - 2], "Cost");
}

// A renewal paid in USD shows up as paid in its own month, per currency, while the licence's due
// amount moves on.
TEST_F(CliTest, CostsJsonGivesEachMonthsAmountsPerCurrency) {
    exec("UPDATE licenses SET expiry_date='2025-02-15' WHERE id=1");
    ASSERT_EQ(run({"renew", "1", "--on", "2025-01-10", "--price", "4", "--currency", "USD"}).status, 0);
    // --months 1 gives two month objects here, each with month, paid and due.
    const CliResult result = run({"costs", "--months", "1", "--json"});
    EXPECT_EQ(result.status, 0);
    const JsonValue months = parsed(result.out);
    ASSERT_EQ(months.kind, Kind::array);
    ASSERT_EQ(months.items.size(), 2u);
    for (const JsonValue& month : months.items) {
        ASSERT_EQ(month.kind, Kind::object);
        EXPECT_EQ(month.names, (std::vector<std::string>{"month", "paid", "due"}));
    }
    EXPECT_EQ(months.items[0].items[0].text, "2025-01");
    const JsonValue& paid = months.items[0].items[1];
    ASSERT_EQ(paid.kind, Kind::array);
    ASSERT_EQ(paid.items.size(), 1u);
    EXPECT_EQ(members(paid.items[0]), (Members{{"currency", "\"USD\""}, {"amount", "4.0"}}));
    EXPECT_TRUE(months.items[0].items[2].items.empty()); // due: the licence now expires in March
    EXPECT_EQ(months.items[1].items[0].text, "2025-02");
    EXPECT_TRUE(months.items[1].items[1].items.empty());
}

// rate keeps dated rates into the converted currency, which reads USD until changed.
TEST_F(CliTest, RateKeepsListsAndDeletesRatesWithTheirDates) {
    const CliResult none = run({"rate"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "# Converted into USD\n");
    // Codes are upper-cased on the way in; the line gives code, rate, target currency and date.
    EXPECT_EQ(run({"rate", "set", "eur", "1.1", "--on", "2026-01-01"}).out, "EUR\t1.1\tUSD\t2026-01-01\n");
    EXPECT_EQ(run({"rate", "set", "JPY", "0.0065", "--on", "2026-02-01"}).status, 0);
    EXPECT_EQ(run({"rate", "set", "EUR", "1.2", "--on", "2025-06-01"}).status, 0);
    // Listed by code, and for one code the later-dated rate first.
    EXPECT_EQ(run({"rate", "list"}).out, "# Converted into USD\nEUR\t1.1\tUSD\t2026-01-01\n"
                                         "EUR\t1.2\tUSD\t2025-06-01\nJPY\t0.0065\tUSD\t2026-02-01\n");
    const JsonValue listed = parsed(run({"rate", "--json"}).out);
    ASSERT_EQ(listed.names, (std::vector<std::string>{"converted_currency", "rates"}));
    EXPECT_EQ(listed.items[0].text, "USD");
    ASSERT_EQ(listed.items[1].items.size(), 3u);
    EXPECT_EQ(
        members(listed.items[1].items[2]),
        (Members{
            {"currency", "\"JPY\""}, {"rate", "0.0065"}, {"into", "\"USD\""}, {"on", "\"2026-02-01\""}}));

    // delete removes the code's rates and reports how many; a second delete finds none and fails
    // with status 1.
    EXPECT_EQ(run({"rate", "delete", "JPY"}).out, "1 deleted\n");
    const CliResult gone = run({"rate", "delete", "JPY"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("No exchange rate of JPY is kept."), std::string::npos) << gone.out << gone.err;
    EXPECT_EQ(run({"rate", "converted"}).out, "USD\n");
    // converted changes the target currency, upper-casing it too.
    EXPECT_EQ(run({"rate", "converted", "chf"}).status, 0);
    EXPECT_EQ(run({"rate", "converted"}).out, "CHF\n");
}

// Malformed rate commands exit 2 with one line, 1e999 and NaN refused like zero and negatives; the
// converted currency itself and an impossible date are refused with status 1, and none of them
// stores a rate.
TEST_F(CliTest, RateRefusesWhatIsNoCurrencyOrNoRate) {
    const struct {
        std::vector<std::string> arguments;
        const char* err;
    } cases[] = {
        {{"rate", "set", "XYZ", "1"}, "not an ISO 4217 currency code: XYZ"},
        {{"rate", "set", "EURO", "1"}, "not an ISO 4217 currency code: EURO"},
        {{"rate", "set", "EUR", "abc"}, "RATE must be a number above 0 such as 0.92: abc"},
        {{"rate", "set", "EUR", "0"}, "RATE must be a number above 0 such as 0.92: 0"},
        {{"rate", "set", "EUR", "-1"}, "RATE must be a number above 0 such as 0.92: -1"},
        {{"rate", "set", "EUR", "NaN"}, "RATE must be a number above 0 such as 0.92: NaN"},
        {{"rate", "set", "EUR", "1e999"}, "RATE must be a number above 0 such as 0.92: 1e999"},
        {{"rate", "set", "EUR"}, "rate set needs CODE RATE"},
        {{"rate", "list", "--on", "2026-01-01"}, "--on is taken by rate set and rate delete"},
        {{"rate", "swap"}, "rate takes list, set CODE RATE, delete CODE or converted [CODE]"},
        {{"rate", "converted", "ZZZ"}, "rate converted takes one ISO 4217 currency code"},
    };
    for (const auto& c : cases) {
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.err;
        EXPECT_EQ(result.err, std::string("tessaroll-cli: ") + c.err + "\n");
    }
    const CliResult same = run({"rate", "set", "USD", "1"});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("USD is the converted currency itself."), std::string::npos);
    const CliResult no_day = run({"rate", "set", "EUR", "1", "--on", "2026-13-01"});
    EXPECT_EQ(no_day.status, 1);
    EXPECT_TRUE(rows("SELECT * FROM tsr_rates").empty());
}

TEST_F(CliTest, AnalyticsAndCostsAddTheConvertedTotalOnlyWithRates) {
    exec("UPDATE licenses SET expiry_date='2025-02-15' WHERE id=1");
    const std::string analytics_before = run({"analytics"}).out;
    const std::string costs_before = run({"costs", "--months", "1"}).out;
    const std::string costs_json_before = run({"costs", "--months", "1", "--json"}).out;
    // Rates into another currency than the converted one change nothing.
    ASSERT_EQ(run({"rate", "converted", "CHF"}).status, 0);
    // Stored while CHF was converted, so it is a rate into CHF and does not apply once USD is
    // back.
    ASSERT_EQ(run({"rate", "set", "EUR", "0.9", "--on", "2026-01-01"}).status, 0);
    ASSERT_EQ(run({"rate", "converted", "USD"}).status, 0);
    EXPECT_EQ(run({"analytics"}).out, analytics_before);
    EXPECT_EQ(run({"costs", "--months", "1"}).out, costs_before);
    EXPECT_EQ(run({"costs", "--months", "1", "--json"}).out, costs_json_before);

    ASSERT_EQ(run({"rate", "set", "EUR", "1.1", "--on", "2026-01-01"}).status, 0);
    const std::string analytics = run({"analytics"}).out;
    // 157.5 is $25.5 plus €120 at 1.1, that is 25.5 + 132; the line is appended to the otherwise
    // unchanged report.
    EXPECT_EQ(analytics, analytics_before + "Converted total is $157.5 at 1 EUR = 1.1 USD (2026-01-01)\n");
    const JsonValue report = parsed(run({"analytics", "--json"}).out);
    ASSERT_EQ(report.names.back(), "converted");
    const JsonValue& converted = report.items.back();
    EXPECT_EQ(converted.names, (std::vector<std::string>{"currency", "amount", "rates", "left_out"}));
    EXPECT_EQ(converted.items[1].text, "157.5");
    ASSERT_EQ(converted.items[2].items.size(), 1u);
    EXPECT_EQ(members(converted.items[2].items[0]),
              (Members{{"currency", "\"EUR\""}, {"rate", "1.1"}, {"on", "\"2026-01-01\""}}));
    // left_out is empty because every currency had a rate.
    EXPECT_TRUE(converted.items[3].items.empty());

    // February: Photoshop's 10 EUR falls due, 11 USD converted.
    const std::vector<std::string> lines = lines_of(run({"costs", "--months", "1"}).out);
    // The month's amounts come second, then the paid and the due converted totals.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "2025-02\t\t€10\t$0\t$11");
    EXPECT_EQ(lines[2], "# Paid\tConverted total is $0");
    EXPECT_EQ(lines[3], "# Due\tConverted total is $11 at 1 EUR = 1.1 USD (2026-01-01)");
    const JsonValue months = parsed(run({"costs", "--months", "1", "--json"}).out);
    ASSERT_EQ(months.items.size(), 2u);
    // Each month gains a fourth member with the converted currency's paid and due amounts.
    EXPECT_EQ(members(months.items[1].items[3]),
              (Members{{"currency", "\"USD\""}, {"paid", "0.0"}, {"due", "11.0"}}));
}

// A backup carries the rates, and restoring it brings back one deleted since.
TEST_F(CliTest, BackupAndRestoreKeepTheRates) {
    // The rate and the converted currency set here are what the backup must carry.
    ASSERT_EQ(run({"rate", "set", "EUR", "1.1", "--on", "2026-01-01"}).status, 0);
    ASSERT_EQ(run({"rate", "converted", "USD"}).status, 0);
    const std::string backup = dir.file("backup.db");
    ASSERT_EQ(run({"backup", backup}).status, 0);
    ASSERT_EQ(run({"rate", "delete", "EUR"}).status, 0);
    ASSERT_EQ(run({"rate", "converted", "CHF"}).status, 0);
    // Restore must bring back the deleted EUR rate and USD as converted currency, undoing both
    // changes made after the backup.
    const CliResult restored = run({"restore", backup});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(run({"rate"}).out, "# Converted into USD\nEUR\t1.1\tUSD\t2026-01-01\n");
}

} // namespace
} // namespace tessaroll::testing
