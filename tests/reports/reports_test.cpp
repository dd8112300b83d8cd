/*
 * Runs the report functions against a fresh register that ReportDatabase builds in a temporary
 * folder and fills with plain SQL. Each test inserts licence, renewal or rate rows and calls a
 * report with the database path, or with an open Connection for monthly spending. It then compares
 * the rows, amounts or Message that come back. Every report returns an Outcome holding either a
 * value or a message, and a register that cannot be read must give a failure message, never an
 * empty result. Amounts are kept per currency code and become text only under a CurrencyStyle.
 */
#include "reports/analytics_report.h"
#include "reports/breakdown.h"
#include "reports/converted_total.h"
#include "reports/costs.h"
#include "reports/expired.h"
#include "reports/expiring.h"
#include "reports/format_amount.h"
#include "reports/spending.h"
#include "store/connection.h"

#include "fake_platform.h"
#include "report_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaroll {
namespace {

using testing::FakeFacts;
using testing::ReportDatabase;

// One fraction digit, ties to even: 1/16 is 6.25 and gives 6.2, 3/16 is 18.75 and gives 18.8, and
// 1/8 is exactly 12.5. A total of zero or below gives "0%" with no fraction digit, whatever the
// count.
TEST(Percent, OneFractionDigitTiesToEven) {
    const struct {
        int count;
        int total;
        const char* text;
    } cases[] = {
        {1, 3, "33.3%"}, {2, 3, "66.7%"}, {1, 16, "6.2%"}, {3, 16, "18.8%"}, {5, 5, "100.0%"},
        {1, 8, "12.5%"}, {0, 4, "0.0%"},  {1, 0, "0%"},    {3, -1, "0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_text(c.count, c.total), c.text) << c.count << "/" << c.total;
}

// Seven rows, so each share is count/7: the three Business rows give 42.9%, the two empty
// categories 28.6%, and a single row 14.3%.
TEST(Breakdown, GroupsByColumnMostFrequentFirst) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, category, platform) VALUES "
           "('a', 'Business', 'macOS'), ('b', 'Business', 'macOS'), ('c', NULL, 'Linux'), "
           "('d', '', 'macOS'), ('e', 'Business', 'macOS'), ('f', 'Games', 'macOS'), ('g', '', 'Linux')");
    const std::vector<ReportRow> categories = breakdown_rows(db.path, "category").value();
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[0], (ReportRow{"Business", "3", "42.9%"}));
    // NULL and the empty text stay two groups, both shown as "(None)".
    EXPECT_EQ(categories[1], (ReportRow{"(None)", "2", "28.6%"}));
    // Equal counts keep the database's order, so only the pair is certain.
    EXPECT_THAT(
        (std::vector<ReportRow>{categories[2], categories[3]}),
        ::testing::UnorderedElementsAre(ReportRow{"(None)", "1", "14.3%"}, ReportRow{"Games", "1", "14.3%"}));
    // join_cells puts one cell per line.
    EXPECT_EQ(join_cells(categories[0]), "Business\n3\n42.9%");

    const std::vector<ReportRow> platforms = breakdown_rows(db.path, "platform").value();
    ASSERT_EQ(platforms.size(), 2u);
    // Five of the seven platforms are macOS, which is 71.4%.
    EXPECT_EQ(platforms[0], (ReportRow{"macOS", "5", "71.4%"}));
    EXPECT_EQ(platforms[1], (ReportRow{"Linux", "2", "28.6%"}));
}

// The failure Message every report is expected to return when the register cannot be read, with
// the reason appended and a trailing newline.
Message unread(const std::string& why) {
    return {.title = "Error!",
            .text = "The license database could not be read: " + why + "\n",
            .kind = MessageKind::failure};
}

// A report that cannot read the register says so; it never reads as a register without licences.
TEST(Reports, AnUnreadableRegisterIsToldNeverEmpty) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, expiry_date) VALUES ('a', '2001-02-03')");
    // A column whose values are all NULL is no failure: it gives one "(None)" row holding all the
    // licences.
    EXPECT_EQ(breakdown_rows(db.path, "architecture").value(),
              (std::vector<ReportRow>{{"(None)", "1", "100.0%"}}));
    // This file is never created, so opening it fails with the system's own reason instead of
    // producing an empty register.
    const std::string absent = db.dir.file("absent.db");
    const struct {
        const char* name;
        std::optional<Message> told;
        std::optional<Message> expected;
    } cases[] = {
        {"breakdown of no file", breakdown_rows(absent, "category").message(),
         unread("No such file or directory")},
        {"breakdown of no column", breakdown_rows(db.path, "no_such_column").message(),
         unread("no such column: no_such_column")},
        {"costs of no file", compute_costs(absent).message(), unread("No such file or directory")},
        {"analytics of no file", analytics_report(absent, FakeFacts{}).message(),
         unread("No such file or directory")},
        {"expired of no file", expired_licenses(absent).message(), unread("No such file or directory")},
        {"expiring of no file", expiring_licenses(absent, 30).message(), unread("No such file or directory")},
    };
    // Each outcome must carry exactly the expected failure message.
    for (const auto& c : cases)
        EXPECT_EQ(c.told, c.expected) << c.name;

    // Queries that fail part-way, on a register whose columns are not what the reports read.
    db.run("ALTER TABLE licenses RENAME COLUMN license_interval TO billing");
    db.run("ALTER TABLE licenses RENAME COLUMN expiry_date TO expires");
    // Costs and analytics stop at license_interval, while the two expiry reports stop at
    // expiry_date.
    EXPECT_EQ(compute_costs(db.path).message(), unread("no such column: license_interval"));
    EXPECT_EQ(analytics_report(db.path, FakeFacts{}).message(), unread("no such column: license_interval"));
    EXPECT_EQ(expired_licenses(db.path).message(), unread("no such column: expiry_date"));
    EXPECT_EQ(expiring_licenses(db.path, 30).message(), unread("no such column: expiry_date"));
}

// Monthly multiplies by 12 and quarterly by 4; any other interval, a cost of zero and a negative
// cost stay as given. The match here is exact, so "Monthly" gets no factor, while the next test
// expects capitalised intervals read from the database to be multiplied.
TEST(Costs, IntervalFactorsApplyToPositiveCostsOnly) {
    const struct {
        double cost;
        const char* interval;
        double yearly;
    } cases[] = {
        {10, "monthly", 120},  {10, "quarterly", 40}, {10, "annually", 10}, {10, "none", 10},
        {10, "other", 10},     {10, "", 10},          {0, "monthly", 0},    {-5, "monthly", -5},
        {-5, "quarterly", -5}, {2.5, "Monthly", 2.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(yearly_amount(c.cost, c.interval), c.yearly) << c.cost << " " << c.interval;
}

// The en_US style with its own currency, which every licence without a currency code falls under.
const CurrencyStyle us{"en_US", "USD", "$"};

// Types group by their lower-case key. A monthly 10 gives 120 and a quarterly 10 gives 40, plus
// 1000.5 annually, so subscription totals 1160.5. Lifetime costs of 0 and -20 keep their value
// although they are monthly. A cost that is no number, such as 'twelve', counts as 0 in the ""
// group of the NULL type.
TEST(Costs, OneRowPerTypeIgnoringLetterCase) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, type, cost, license_interval) VALUES "
           "('a', 'Subscription', '10', 'Monthly'), ('b', 'subscription', '10', 'Quarterly'), "
           "('c', 'SUBSCRIPTION', 1000.5, 'Annually'), ('d', 'Site/Enterprise', '5', 'None'), "
           "('e', 'Lifetime', '0', 'Monthly'), ('f', 'Lifetime', '-20', 'Monthly'), "
           "('g', NULL, 'twelve', 'Monthly'), ('h', 'Other', '12,50', 'Other')");
    const CostMaps maps = compute_costs(db.path).value();
    EXPECT_EQ(maps.count_by_type.at("subscription"), 3);
    EXPECT_DOUBLE_EQ(maps.yearly_cost_by_type.at("subscription").at("USD"), 1160.5);
    EXPECT_DOUBLE_EQ(maps.yearly_cost_by_type.at("lifetime").at("USD"), -20);
    EXPECT_EQ(maps.count_by_type.at("lifetime"), 2);

    // Rows are sorted by label, and the label upper-cases only its first character
    // ("Site/enterprise"). The total is 0 - 20 + 12.5 + 5 + 1160.5 = 1158.
    const CostReport report = cost_report(maps, us);
    const std::vector<ReportRow> expected = {
        {"", "1", "$0"},
        {"Lifetime", "2", "$-20"},
        {"Other", "1", "$12.5"}, // a decimal comma is read as one
        {"Site/enterprise", "1", "$5"},
        {"Subscription", "3", "$1,160.5"},
    };
    EXPECT_EQ(report.rows, expected);
    EXPECT_EQ(report.amount_title, "Total (USD)");
    EXPECT_EQ(total_cost_text(report, us), "Total Cost of Licenses is $1,158");
}

// Zero and NULL costs still list each type with its count; with no total above zero there is no
// total line at all.
TEST(Costs, AllZeroStillListsEveryTypeWithNothingAboveZero) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, type, cost, license_interval, currency_code) VALUES "
           "('a', 'GPL', 0, 'None', 'EUR'), ('b', 'MIT', 0, 'Monthly', 'EUR'), ('c', 'MIT', NULL, 'Monthly', "
           "'EUR')");
    const CurrencyStyle german{"de_DE", "EUR", "€"};
    const CostReport report = cost_report(compute_costs(db.path).value(), german);
    EXPECT_EQ(report.rows, (std::vector<ReportRow>{{"Gpl", "1", "€0"}, {"Mit", "2", "€0"}}));
    EXPECT_EQ(total_cost_text(report, german), std::nullopt);
}

// Letter case is folded beyond ASCII, so both spellings form one row costing 1 + 2; the label
// upper-cases the first letter of the lower-case key.
TEST(Costs, LetterCaseBeyondAsciiFormsOneRow) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, type, cost) VALUES ('a', 'ÉDUCATION', 1), ('b', 'Éducation', 2)");
    const CostReport report = cost_report(compute_costs(db.path).value(), us);
    EXPECT_EQ(report.rows, (std::vector<ReportRow>{{"Éducation", "2", "$3"}}));
}

// The register holds one currency, the same in every licence: the report reads as it always did,
// under that currency, whatever the locale's own currency is.
TEST(Costs, OneCurrencyReadsUnderItsOwnSymbolAndCode) {
    // The code 'eur ' is trimmed and upper-cased into EUR. The symbol follows the currency, while
    // grouping and decimal signs follow the locale: 1234.5 shows as €1.234,5 under de_DE and as
    // €1,234.5 under en_US.
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, type, cost, license_interval, currency_code) VALUES "
           "('a', 'Subscription', '1234.5', 'Annually', 'EUR'), ('b', 'Lifetime', '10', 'None', 'eur ')");
    const CostMaps maps = compute_costs(db.path).value();
    const struct {
        CurrencyStyle style;
        std::vector<ReportRow> rows;
        std::string total;
    } cases[] = {
        {{"de_DE", "EUR", "€"},
         {{"Lifetime", "1", "€10"}, {"Subscription", "1", "€1.234,5"}},
         "Total Cost of Licenses is €1.244,5"},
        {us,
         {{"Lifetime", "1", "€10"}, {"Subscription", "1", "€1,234.5"}},
         "Total Cost of Licenses is €1,244.5"},
    };
    for (const auto& c : cases) {
        const CostReport report = cost_report(maps, c.style);
        EXPECT_EQ(report.rows, c.rows) << c.style.locale_identifier;
        EXPECT_EQ(report.amount_title, "Total (EUR)");
        EXPECT_EQ(total_cost_text(report, c.style), c.total);
    }
}

// A blank or NULL code takes the locale's USD, so Lifetime holds 0.99 + 0.99 = 1.98 USD next to
// 120 JPY. The EUR trial at 0 is left out of its row, though still counted, and the monthly XYZ 5
// becomes 60. In each row and in the title the locale's currency comes first and the rest follow
// in alphabetical order of code.
TEST(Costs, MixedCurrenciesAreNeverAddedTogether) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, type, cost, license_interval, currency_code) VALUES "
           "('a', 'Subscription', '49.90', 'Annually', 'EUR'), ('b', 'Lifetime', '120', 'None', 'JPY'), "
           "('c', 'Lifetime', '0.99', 'None', 'USD'), ('d', 'Lifetime', '0.99', 'None', ''), "
           "('e', 'Subscription', '0.99', 'None', NULL), ('f', 'Trial', '0', 'None', 'EUR'), "
           "('g', 'Trial', '5', 'Monthly', 'XYZ'), ('h', 'Trial', '2', 'None', 'CHF'), "
           "('i', 'Trial', '3', 'None', 'dollars')");
    const CostReport report = cost_report(compute_costs(db.path).value(), us);
    const std::vector<ReportRow> expected = {
        {"Lifetime", "3", "$1.98 + ¥120"},
        {"Subscription", "2", "$0.99 + €49.9"},
        // a code the locale has no symbol for, or a text that is no code, stands for itself
        {"Trial", "4", "CHF 2 + DOLLARS 3 + XYZ 60"},
    };
    EXPECT_EQ(report.rows, expected);
    EXPECT_EQ(report.amount_title, "Total (USD, CHF, DOLLARS, EUR, JPY, XYZ)");
    EXPECT_EQ(total_cost_text(report, us),
              "Total Cost of Licenses is $2.97 + CHF 2 + DOLLARS 3 + €49.9 + ¥120 + XYZ 60");
    // The totals keep the same order, with the locale's currency first: USD 1.98 + 0.99 = 2.97.
    ASSERT_EQ(report.totals.size(), 6u);
    EXPECT_EQ(report.totals[0].code, "USD");
    EXPECT_DOUBLE_EQ(report.totals[0].amount, 2.97);

    // Totals that cancel leave no line; a currency of negative total is still named.
    db.run("UPDATE licenses SET cost = '-' || cost WHERE coalesce(currency_code, '') <> 'EUR'");
    const CostReport refunds = cost_report(compute_costs(db.path).value(), us);
    EXPECT_EQ(total_cost_text(refunds, us),
              "Total Cost of Licenses is $-2.97 + CHF -2 + DOLLARS -3 + €49.9 + ¥-120 + XYZ -5");
    // With every total below zero, there is no total line.
    db.run("UPDATE licenses SET cost = '-1' WHERE currency_code = 'EUR'");
    EXPECT_EQ(total_cost_text(cost_report(compute_costs(db.path).value(), us), us), std::nullopt);
}

// Only the first character changes, non-ASCII letters included; a leading digit and the empty text
// stay as they are.
TEST(Costs, LabelUpperCasesTheFirstCharacterOnly) {
    EXPECT_EQ(cost_label(""), "");
    EXPECT_EQ(cost_label("single version"), "Single version");
    EXPECT_EQ(cost_label("éducation"), "Éducation");
    EXPECT_EQ(cost_label("1st"), "1st");
}

// Today is 2025-01-20, and a range of n covers the n months ending with the current one plus the n
// after it, so 3 gives 2024-11 to 2025-04. Paid comes from renewals dated inside the range. Due
// comes from the expiry and interval of each unexpired licence with a cost above zero, from its
// expiry date on. The locale's currency is listed first.
TEST(Spending, PaidFromRenewalsAndDueFromExpiryAndInterval) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (id, app_name, expiry_date, license_interval, cost, currency_code) VALUES "
           "(1, 'monthly', '2025-01-31', 'Monthly', 10, 'EUR'), " // due on the last day of each month
           "(2, 'yearly', '2025-03-15', 'Annually', 100, ''), "   // the locale's currency
           "(3, 'lapsed', '2025-01-10', 'Monthly', 7, 'USD'), "   // expired before today: not foreseen
           "(4, 'no term', '2025-02-01', 'None', 50, 'USD'), "    // no interval: not foreseen
           "(5, 'free', '2025-02-01', 'Quarterly', 0, 'USD'), "   // nothing to pay
           "(6, 'never', '2038-01-01', 'Monthly', 5, 'USD'), "    // no expiry date
           "(7, 'quarterly', '2025-02-28', 'Quarterly', 3, 'usd')");
    db.run("INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, "
           "currency_code) VALUES (1, '2024-12-30', 'Monthly', '2024-12-31', '2025-01-31', 9, 'EUR'), "
           "(3, '2024-12-05', 'Monthly', '2024-12-10', '2025-01-10', 7, 'USD'), "
           "(3, '2024-10-05', 'Monthly', '2024-10-10', '2024-11-10', 7, 'USD')"); // before the window
    auto connection = Connection::open(db.path);
    ASSERT_TRUE(connection);
    // "USD" is the locale's currency, which licences with a blank code such as 'yearly' fall
    // under.
    const Outcome<std::vector<MonthSpending>> spending =
        spending_by_month(*connection, "2025-01-20", 3, "USD");
    ASSERT_TRUE(spending);
    using A = std::vector<CurrencyAmount>;
    const std::vector<MonthSpending> expected = {
        {"2024-11", {}, {}},
        {"2024-12", {{"USD", 7}, {"EUR", 9}}, {}},
        {"2025-01", {}, {{"EUR", 10}}},
        {"2025-02", {}, A{{"USD", 3}, {"EUR", 10}}},
        {"2025-03", {}, A{{"USD", 100}, {"EUR", 10}}},
        {"2025-04", {}, A{{"EUR", 10}}},
    };
    EXPECT_EQ(spending.value(), expected);

    const auto months = [&](int n) { return spending_by_month(*connection, "2025-01-20", n, "USD").value(); };
    // A range of twelve gives 24 months, from 2024-02 to 2026-01.
    EXPECT_EQ(months(12).size(), 24u);
    EXPECT_EQ(months(12).front().month, "2024-02");
    EXPECT_EQ(months(12).back().month, "2026-01");
    // Twelve months ahead the monthly licence falls due on each month's last day: twelve times.
    double due_in_euros = 0;
    for (const MonthSpending& month : months(12))
        for (const CurrencyAmount& amount : month.due)
            due_in_euros += amount.code == "EUR" ? amount.amount : 0;
    EXPECT_EQ(due_in_euros, 130); // January's, then twelve more to January 2026
}

// Numbers are read as stored; a price kept as text still follows the text-to-cost rule.
TEST(Spending, PricesStoredAsTextOrNumber) {
    ReportDatabase db;
    db.run(
        "INSERT INTO licenses (id, app_name, expiry_date, license_interval, cost, currency_code) VALUES "
        "(1, 'a', '2025-02-10', 'Annually', '12,50', 'EUR'), (2, 'b', '2025-02-11', 'Annually', 0.1, 'EUR'), "
        "(3, 'c', '2025-02-12', 'Annually', 'lots', 'EUR')");
    db.run("INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, "
           "currency_code) VALUES (1, '2025-01-05', 'Annually', '2024-02-10', '2025-02-10', '7,25', 'EUR'), "
           "(2, '2025-01-06', 'Annually', '2024-02-11', '2025-02-11', 0.2, 'EUR'), "
           "(3, '2025-01-07', 'Annually', '2024-02-12', '2025-02-12', 1e999, 'EUR')");
    auto connection = Connection::open(db.path);
    ASSERT_TRUE(connection);
    // A range of 1 is two months, 2025-01 and 2025-02. January's paid sum takes the text '7,25' as
    // 7.25 and adds 0.2, while 1e999 adds nothing.
    const std::vector<MonthSpending> months = spending_by_month(*connection, "2025-01-20", 1, "USD").value();
    ASSERT_EQ(months.size(), 2u);
    ASSERT_EQ(months[0].paid.size(), 1u);
    EXPECT_DOUBLE_EQ(months[0].paid[0].amount, 7.45); // an infinite price counts as nothing
    ASSERT_EQ(months[1].due.size(), 1u);
    // February's due sum: '12,50' gives 12.5, 0.1 stays 0.1, and 'lots' counts as 0, so 12.6.
    EXPECT_DOUBLE_EQ(months[1].due[0].amount, 12.6);
}

// Rates only ever add a line: the per-currency totals stay as they were.
TEST(ConvertedTotal, RatesPresentPartialAndAbsent) {
    // Base amounts: USD 0.99 monthly gives 11.88, plus EUR 49.9 and JPY 120; GBP at 0 shows
    // nowhere. Rates with a NULL rate, or into a currency other than the converted one, are
    // ignored. The converted currency is USD while tsr_converted_currency is empty. For EUR the
    // newest date wins, 1.1 over 1.5: 11.88 + 54.89 + 0.78 = 67.55.
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, type, cost, license_interval, currency_code) VALUES "
           "('a', 'Subscription', '49.90', 'Annually', 'EUR'), ('b', 'Lifetime', '120', 'None', 'JPY'), "
           "('c', 'Lifetime', '0.99', 'Monthly', 'USD'), ('d', 'Trial', '0', 'None', 'GBP')");
    const std::string base_total = "Total Cost of Licenses is $11.88 + €49.9 + ¥120";
    const char* const insert =
        "INSERT INTO tsr_rates (currency_code, into_code, rated_on, rate, stamp, device) VALUES ";
    const struct {
        const char* name;
        const char* rates; // rows for tsr_rates, or nothing
        const char* converted_into;
        std::optional<std::string> line;
        double amount;
    } cases[] = {
        {"absent", nullptr, nullptr, std::nullopt, 0},
        {"only deleted rates", "('EUR', 'USD', '2026-01-01', NULL, 1, 'D')", nullptr, std::nullopt, 0},
        {"rates into another currency", "('EUR', 'CHF', '2026-01-01', 0.9, 1, 'D')", nullptr, std::nullopt,
         0},
        {"present, newest date used",
         "('EUR', 'USD', '2026-01-01', 1.5, 1, 'D'), ('EUR', 'USD', '2026-03-01', 1.1, 2, 'D'), "
         "('JPY', 'USD', '2026-02-01', 0.0065, 3, 'D'), ('GBP', 'USD', '2026-02-01', 1.3, 4, 'D')",
         nullptr,
         "Converted total is $67.55 at 1 EUR = 1.1 USD (2026-03-01), 1 JPY = 0.0065 USD (2026-02-01)",
         11.88 + 49.9 * 1.1 + 120 * 0.0065},
        {"partial", "('EUR', 'USD', '2026-03-01', 1.1, 1, 'D')", nullptr,
         "Converted total is $66.77 at 1 EUR = 1.1 USD (2026-03-01); JPY left out (no rate)",
         11.88 + 49.9 * 1.1},
        {"none that applies", "('CHF', 'USD', '2026-03-01', 1.1, 1, 'D')", nullptr,
         "Converted total is $11.88; EUR, JPY left out (no rate)", 11.88},
        {"another converted currency",
         "('USD', 'EUR', '2026-03-01', 0.5, 1, 'D'), ('JPY', 'EUR', '2026-03-01', 0.01, 2, 'D')", "EUR",
         "Converted total is €57.04 at 1 JPY = 0.01 EUR (2026-03-01), 1 USD = 0.5 EUR (2026-03-01)",
         49.9 + 1.2 + 11.88 * 0.5},
    };
    for (const auto& c : cases) {
        // Both tables are emptied for each case, so no row outlives its case.
        db.run("DELETE FROM tsr_rates; DELETE FROM tsr_converted_currency");
        if (c.rates)
            db.run(std::string(insert) + c.rates);
        if (c.converted_into)
            db.run(std::string(
                       "INSERT INTO tsr_converted_currency (id, currency_code, stamp, device) VALUES (1, '") +
                   c.converted_into + "', 1, 'D')");
        const Outcome<AnalyticsReport> report = analytics_report(db.path, FakeFacts{});
        ASSERT_TRUE(report) << c.name;
        // Whatever the rates, the per-currency total line stays the same.
        EXPECT_EQ(report.value().total_line, base_total) << c.name;
        // With EUR as the target, the result is 49.9 + 120 × 0.01 + 11.88 × 0.5 = 57.04, and the
        // rates used are listed by code, JPY before USD.
        EXPECT_EQ(report.value().converted_line, c.line) << c.name;
        if (c.line) {
            ASSERT_TRUE(report.value().converted) << c.name;
            EXPECT_DOUBLE_EQ(report.value().converted->amount, c.amount) << c.name;
        }
    }
}

// One currency throughout, the converted one: there is nothing to convert.
TEST(ConvertedTotal, NothingForeignAddsNoLine) {
    const ConversionRates rates{"USD", {{"EUR", "USD", "2026-01-01", 1.1, 1, "D"}}};
    // A foreign amount of 0 is nothing to convert, so there is no converted total.
    EXPECT_EQ(convert_amounts({{"USD", 5}, {"EUR", 0}}, rates), std::nullopt);
    const std::optional<ConvertedTotal> total = convert_amounts({{"USD", 5}, {"EUR", 10}}, rates);
    ASSERT_TRUE(total);
    // The total is 5 + 10 × 1.1 = 16. The text uses the target's $ symbol, while the rate is
    // written with the de_DE decimal comma.
    EXPECT_DOUBLE_EQ(total->amount, 16);
    EXPECT_EQ(converted_total_text(*total, {"de_DE", "EUR", "€"}),
              "Converted total is $16 at 1 EUR = 1,1 USD (2026-01-01)");
}

TEST(ConvertedTotal, SpendingPerMonthAndOverTheRange) {
    const std::vector<MonthSpending> spending = {
        {"2025-01", {{"USD", 10}, {"EUR", 20}}, {}},
        {"2025-02", {}, {{"USD", 1}, {"GBP", 4}}},
    };
    // Without any rate, nothing is converted.
    EXPECT_EQ(convert_spending(spending, {"USD", {}}), std::nullopt);
    const std::optional<ConvertedSpending> converted =
        convert_spending(spending, {"USD", {{"EUR", "USD", "2025-01-01", 1.5, 1, "D"}}});
    ASSERT_TRUE(converted);
    // January's paid sum is 10 + 20 × 1.5 = 40. February's due sum is the 1 USD, with GBP left out
    // for lack of a rate and listed as missing.
    EXPECT_EQ(converted->paid, (std::vector<double>{40, 0}));
    EXPECT_EQ(converted->due, (std::vector<double>{0, 1}));
    EXPECT_EQ(converted->paid_total.amount, 40);
    EXPECT_EQ(converted->due_total.missing, (std::vector<std::string>{"GBP"}));
}

// Up to three fraction digits, with trailing zeros and a bare decimal sign dropped, rounded half
// to even on the stored binary value.
TEST(FormatAmount, LocaleDecimalStyle) {
    const struct {
        double amount;
        const char* locale;
        const char* text;
    } cases[] = {
        {1234567.891, "en_US", "1,234,567.891"},
        {1234.5, "en_US", "1,234.5"},
        {1234.5, "de_DE", "1.234,5"},
        {1234567.891, "de_DE", "1.234.567,891"},
        {120, "en_US", "120"},
        {0, "de_DE", "0"},
        {-20.25, "en_US", "-20.25"},
        {0.0005, "en_US", "0"},     // half to even: 0.000|5 goes down
        {0.0015, "en_US", "0.002"}, // 0.0015 is stored a little above the tie
        {2.0625, "en_US", "2.062"}, // an exact tie goes to the even digit
        {2.1875, "en_US", "2.188"},
        {9.99, "de_DE", "9,99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_amount(c.amount, c.locale), c.text) << c.amount << " " << c.locale;
}

// Only YYYY-MM-DD dates before the UTC date of SQLite's 'now' count. Unpadded, worded, blank and
// NULL dates never do, and 2038-01-01 means the licence does not expire. Rows come oldest first, a
// set version is added to the name in parentheses, and a NULL or empty vendor shows as "Unknown".
TEST(Expired, OnlyDatesBeforeTodayInUtc) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (app_name, version, vendor, expiry_date) VALUES "
           "('Yesterday', '2.1', 'Acme', DATE('now', '-1 day')), "
           "('Today', '', 'Acme', DATE('now')), "
           "('Tomorrow', '', 'Acme', DATE('now', '+1 day')), "
           "('Unpadded', '', 'Acme', '2024-1-5'), "
           "('Words', '', 'Acme', 'last year'), "
           "('Blank', '', 'Acme', ''), "
           "('Null', '', 'Acme', NULL), "
           "('Never', '', 'Acme', '2038-01-01'), "
           "('Old', NULL, NULL, '2001-02-03'), "
           "('Old too', '1.0', '', '2001-02-03')");
    const auto expired = expired_licenses(db.path);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired.message(), std::nullopt);
    const std::vector<ReportRow>& rows = expired.value();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (ReportRow{"Old", "Unknown", "2001-02-03"}));
    EXPECT_EQ(rows[1], (ReportRow{"Old too (1.0)", "Unknown", "2001-02-03"}));
    EXPECT_EQ(rows[2][0], "Yesterday (2.1)");
    EXPECT_EQ(rows[2][1], "Acme");
}

TEST(Expired, NoneIsDoneWithItsBox) {
    ReportDatabase db;
    const auto none = expired_licenses(db.path);
    EXPECT_TRUE(none);
    EXPECT_TRUE(none.value().empty());
    // An empty result is still a success, but it carries an informational message of the default
    // kind, unlike the failure messages above.
    EXPECT_EQ(none.message(), (Message{.title = "No Expired Licenses!",
                                       .text = "There are no licenses found with an expiration date.\n"}));
}

// Within the next N days, today included; the date that means "does not expire" and texts that
// are no date never count.
TEST(Expiring, WithinTheNextDaysTodayIncluded) {
    ReportDatabase db;
    db.run("INSERT INTO licenses (id, app_name, version, vendor, expiry_date) VALUES "
           "(1, 'Yesterday', '', 'Acme', DATE('now', '-1 day')), "
           "(2, 'Today', '2.1', 'Acme', DATE('now')), "
           "(3, 'Last day', '', '', DATE('now', '+29 days')), "
           "(4, 'Day after', '', 'Acme', DATE('now', '+30 days')), "
           "(5, 'Tomorrow', '', 'Acme', DATE('now', '+1 day')), "
           "(6, 'Unpadded', '', 'Acme', '2027-1-5'), "
           "(7, 'Words', '', 'Acme', 'next week'), "
           "(8, 'Blank', '', 'Acme', ''), "
           "(9, 'Null', '', 'Acme', NULL), "
           "(10, 'Never', '', 'Acme', '2038-01-01')");
    // These dates come from SQLite, so the expected values use the same UTC day as the report's
    // own query.
    const std::string today = db.value("SELECT DATE('now')");
    const std::string last_day = db.value("SELECT DATE('now', '+29 days')");

    const auto soon = expiring_licenses(db.path, 30);
    ASSERT_TRUE(soon);
    EXPECT_EQ(soon.message(), std::nullopt);
    // Rows are ordered by days left. A window of 30 covers days 0 to 29, so 'Day after' at 30
    // falls outside it.
    const std::vector<DatedLicense> expected = {
        {2, "Today", "2.1", "Acme", today, 0},
        {5, "Tomorrow", "", "Acme", db.value("SELECT DATE('now', '+1 day')"), 1},
        {3, "Last day", "", "", last_day, 29},
    };
    EXPECT_EQ(soon.value(), expected);
    EXPECT_EQ(dated_license_name(soon.value()[0]), "Today (2.1)");

    const struct {
        int days;
        std::size_t count;
    } windows[] = {{0, 0}, {-5, 0}, {1, 1}, {2, 2}, {31, 4}};
    // A window of 0 or less is empty, 1 holds today only, and 31 reaches 'Day after'.
    for (const auto& w : windows) {
        const auto within = expiring_licenses(db.path, w.days);
        ASSERT_TRUE(within) << w.days;
        EXPECT_EQ(within.value().size(), w.count) << w.days;
    }

    // A window of a hundred years reaches the date that means "does not expire", which still never counts.
    db.run("UPDATE licenses SET expiry_date = DATE('now', '+40 days') WHERE id = 1");
    const auto decade = expiring_licenses(db.path, 100000);
    ASSERT_TRUE(decade);
    // The five are today, tomorrow, last day, day after and licence 1 at 40 days; '2027-1-5' stays
    // out as unpadded, and 2038-01-01 as never expiring.
    ASSERT_EQ(decade.value().size(), 5u);
    EXPECT_EQ(decade.value().back().id, 1);
    EXPECT_EQ(decade.value().back().days_left, 40);
}

TEST(Expiring, TheWarningDaysPreference) {
    testing::FakeSettings settings;
    // With nothing stored, the preference reads as 30.
    EXPECT_EQ(expiry_warning_days(settings), 30);
    const struct {
        int stored;
        int read;
    } cases[] = {{0, 0}, {7, 7}, {-3, 30}, {36500, 36500}, {99999, 36500}};
    for (const auto& c : cases) {
        // A stored 0 is kept, a negative value falls back to 30, and anything above 36500 is cut
        // down to 36500.
        settings.values[expiry_warning_days_key] = c.stored;
        EXPECT_EQ(expiry_warning_days(settings), c.read) << c.stored;
    }
}

} // namespace
} // namespace tessaroll
