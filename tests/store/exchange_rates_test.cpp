/*
 * Tests exchange rates kept in tsr_rates: setting one per currency and day, reading them back,
 * picking the latest, deleting with tombstones, choosing the converted currency, and merging two
 * registers. Each test works on a fresh StoreFixture file. rates_of reads rates through a new
 * Connection. TwoCopies makes a second register from a copy of the first, and merge_into takes one
 * file's rates into another through open_merge_source and merge_register.
 */
#include "store/exchange_rates.h"

#include "store/connection.h"
#include "store/merge_source.h"
#include "store/register_merge.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace tessaroll {
namespace {

using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;
using testing::StoreFixture;

// No filter on rate, so tombstones left by deletion (rate NULL) are listed too; rows are ordered
// by currency, then day.
const char* const kept_rates = "SELECT currency_code, into_code, rated_on, rate FROM tsr_rates ORDER BY 1, 3";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions returning
// void.
std::vector<ExchangeRate> rates_of(const std::string& path) {
    auto connection = Connection::open(path);
    EXPECT_TRUE(connection);
    Outcome<std::vector<ExchangeRate>> rates = exchange_rates(*connection);
    EXPECT_TRUE(rates);
    return rates.value();
}

TEST(ExchangeRates, SetReplacesTheRateOfTheSameDayAndKeepsOtherDays) {
    StoreFixture store;
    ASSERT_TRUE(set_exchange_rate(store.path, "USD", 0.9, "2026-01-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(store.path, "USD", 0.92, "2026-03-01", "EUR"));
    // Same currency and same day as the line above, so this replaces 0.92 and leaves one USD row
    // for 2026-03-01.
    ASSERT_TRUE(set_exchange_rate(store.path, "USD", 0.93, "2026-03-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(store.path, "JPY", 0.0061, "2026-02-01", "EUR"));
    EXPECT_EQ(select_rows(store.path, kept_rates), (Rows{{"JPY", "EUR", "2026-02-01", "0.0061"},
                                                         {"USD", "EUR", "2026-01-01", "0.9"},
                                                         {"USD", "EUR", "2026-03-01", "0.93"}}));

    // For each currency into EUR, only the latest day is kept: USD has 2026-01-01 and 2026-03-01,
    // so 2026-03-01 at 0.93 wins, and JPY comes first.
    const std::vector<ExchangeRate> latest = latest_rates(rates_of(store.path), "EUR");
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].currency_code, "JPY");
    EXPECT_EQ(latest[1].rated_on, "2026-03-01");
    EXPECT_EQ(latest[1].rate, 0.93);
    // Rates into another currency are not rates into this one.
    EXPECT_TRUE(latest_rates(rates_of(store.path), "USD").empty());
}

TEST(ExchangeRates, EveryChangeTakesALaterStampOfThisDevice) {
    StoreFixture store;
    ASSERT_TRUE(set_exchange_rate(store.path, "USD", 0.9, "2026-01-01", "EUR"));
    const std::vector<ExchangeRate> first = rates_of(store.path);
    // Same currency and day as the first set; only the rate changes, yet the stamp must still
    // rise.
    ASSERT_TRUE(set_exchange_rate(store.path, "USD", 0.95, "2026-01-01", "EUR"));
    const std::vector<ExchangeRate> second = rates_of(store.path);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_GT(second[0].stamp, first[0].stamp);
    EXPECT_FALSE(second[0].device.empty());
    // The stamp's device is this register's own id from tsr_device.
    EXPECT_EQ(second[0].device, testing::select_value(store.path, "SELECT device FROM tsr_device"));
}

TEST(ExchangeRates, RefusesWhatIsNoCodeNoRateOrNoDay) {
    StoreFixture store;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // One refused input, with the exact message expected; the text is also streamed as context
    // when a check fails.
    struct Case {
        const char* code;
        double rate;
        const char* on;
        const char* into;
        const char* text;
    } cases[] = {
        {"usd", 1.0, "", "EUR", "No currency code: usd\n"},
        {"US", 1.0, "", "EUR", "No currency code: US\n"},
        {"USD", 1.0, "", "", "Choose the currency totals are converted into first.\n"},
        {"EUR", 1.0, "", "EUR", "EUR is the converted currency itself.\n"},
        {"USD", 0.0, "", "EUR", "An exchange rate must be a number above 0.\n"},
        {"USD", -2.0, "", "EUR", "An exchange rate must be a number above 0.\n"},
        {"USD", nan, "", "EUR", "An exchange rate must be a number above 0.\n"},
        {"USD", infinity, "", "EUR", "An exchange rate must be a number above 0.\n"},
        {"USD", 1.0, "2026-02-30", "EUR", "The date of the rate is no date: 2026-02-30\n"},
    };
    for (const Case& c : cases) {
        const Outcome<ExchangeRate> set = set_exchange_rate(store.path, c.code, c.rate, c.on, c.into);
        // Every case must be refused, not failed, and carry a message ending in a newline.
        EXPECT_EQ(set.kind(), OutcomeKind::refused) << c.text;
        ASSERT_TRUE(set.message()) << c.text;
        EXPECT_EQ(set.message()->text, c.text);
    }
    // Refusals write nothing, not even a tombstone.
    EXPECT_TRUE(select_rows(store.path, kept_rates).empty());
}

TEST(ExchangeRates, DeleteKeepsATombstoneAndRefusesWhatIsNotKept) {
    StoreFixture store;
    ASSERT_TRUE(set_exchange_rate(store.path, "USD", 0.9, "2026-01-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(store.path, "USD", 0.92, "2026-03-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(store.path, "GBP", 1.2, "2026-03-01", "EUR"));

    const Outcome<int> one = delete_exchange_rates(store.path, "USD", "2026-01-01");
    ASSERT_TRUE(one);
    EXPECT_EQ(one.value(), 1);
    // An empty day deletes every day of the currency still kept; only 2026-03-01 is left, so the
    // count is 1.
    const Outcome<int> rest = delete_exchange_rates(store.path, "USD", "");
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest.value(), 1);
    // With no USD row left, the deletion is refused rather than counting 0.
    const Outcome<int> again = delete_exchange_rates(store.path, "USD", "");
    EXPECT_EQ(again.kind(), OutcomeKind::refused);
    ASSERT_TRUE(again.message());
    EXPECT_EQ(again.message()->text, "No exchange rate of USD is kept.\n");

    const std::vector<ExchangeRate> left = rates_of(store.path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].currency_code, "GBP");
    // Both USD deletions leave a row with a NULL rate, which exchange_rates does not return.
    EXPECT_EQ(select_rows(store.path, "SELECT COUNT(*) FROM tsr_rates WHERE rate IS NULL"), (Rows{{"2"}}));
}

TEST(ExchangeRates, ConvertedCurrencyIsEmptyUntilChosen) {
    StoreFixture store;
    {
        auto connection = Connection::open(store.path);
        // Before any choice the converted currency reads as an empty string, not as a failure.
        EXPECT_EQ(converted_currency(*connection).value(), "");
    }
    ASSERT_TRUE(set_converted_currency(store.path, "EUR"));
    ASSERT_TRUE(set_converted_currency(store.path, "CHF"));
    // A lowercase code is refused and leaves CHF in place.
    EXPECT_EQ(set_converted_currency(store.path, "chf").kind(), OutcomeKind::refused);
    auto connection = Connection::open(store.path);
    EXPECT_EQ(converted_currency(*connection).value(), "CHF");
}

// A hand-edited register may hold anything; only well-formed rates are used.
TEST(ExchangeRates, MalformedRowsAreNotUsed) {
    StoreFixture store;
    // Bare SQL bypasses set_exchange_rate's checks: negative rate, lowercase code, a day that is
    // no date and a text rate; only the CHF row is well-formed.
    run_sql(store.path,
            "INSERT INTO tsr_rates (currency_code, into_code, rated_on, rate, stamp, device) VALUES "
            "('USD', 'EUR', '2026-01-01', -1, 1, 'D'), ('usd', 'EUR', '2026-01-01', 1, 1, 'D'), "
            "('GBP', 'EUR', 'soon', 1, 1, 'D'), ('JPY', 'EUR', '2026-01-01', 'x', 1, 'D'), "
            "('CHF', 'EUR', '2026-01-01', 1.05, 1, 'D')");
    const std::vector<ExchangeRate> rates = rates_of(store.path);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0].currency_code, "CHF");
}

// Members are built in declaration order, so here exists before there is named in its directory;
// swapping them would use here.dir before it is built.
struct TwoCopies {
    TwoCopies() {
        // Truncating the WAL moves every committed write into the main file, so copy_file takes
        // them all.
        run_sql(here.path, "PRAGMA wal_checkpoint(TRUNCATE)");
        std::filesystem::copy_file(here.path, there);
        // Bootstrapping the copy at its new path gives it its own device id, as a copied file
        // does.
        EXPECT_TRUE(bootstrap_database(there));
    }
    StoreFixture here;
    std::string there = here.dir.file("there.db");
};

void merge_into(const std::string& into, const std::string& from) {
    auto target = Connection::open(into);
    Outcome<std::optional<Connection>> source = open_merge_source(from);
    ASSERT_TRUE(target);
    ASSERT_TRUE(source) << source.reason().text;
    // An ASSERT here only returns from this helper; the calling test goes on.
    ASSERT_TRUE(merge_register(*target, *source.value(), false, {})) << target->error_message();
}

// The later change wins per currency and day, a deletion travels, and both orders agree.
TEST(ExchangeRates, TwoCopiesMergeToTheSameRates) {
    TwoCopies copies;
    ASSERT_TRUE(set_exchange_rate(copies.here.path, "USD", 0.9, "2026-01-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(copies.here.path, "GBP", 1.1, "2026-01-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(copies.there, "JPY", 0.006, "2026-01-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(copies.there, "USD", 0.95, "2026-01-01", "EUR")); // later
    ASSERT_TRUE(set_converted_currency(copies.there, "EUR"));
    // there takes GBP and keeps its own USD 0.95, which was stamped later than here's 0.9.
    merge_into(copies.there, copies.here.path);
    ASSERT_TRUE(delete_exchange_rates(copies.here.path, "GBP", "")); // after there took it

    // Here takes JPY and USD 0.95, and its GBP tombstone, stamped after there took GBP, then
    // travels back on the next merge.
    merge_into(copies.here.path, copies.there);
    merge_into(copies.there, copies.here.path);
    const Rows expected = {{"JPY", "EUR", "2026-01-01", "0.006"}, {"USD", "EUR", "2026-01-01", "0.95"}};
    // Tombstones are left out so only live rates are compared.
    const char* const live =
        "SELECT currency_code, into_code, rated_on, rate FROM tsr_rates WHERE rate IS NOT NULL "
        "ORDER BY 1, 3";
    EXPECT_EQ(select_rows(copies.here.path, live), expected);
    EXPECT_EQ(select_rows(copies.there, live), expected);
    // The converted currency chosen on there reaches here too.
    EXPECT_EQ(select_rows(copies.here.path, "SELECT currency_code FROM tsr_converted_currency"),
              (Rows{{"EUR"}}));

    // A change after the merge stamps later than anything taken in.
    ASSERT_TRUE(set_exchange_rate(copies.here.path, "USD", 0.97, "2026-01-01", "EUR"));
    // Here's clock went past every stamp it took in, so 0.97 outranks there's 0.95.
    merge_into(copies.there, copies.here.path);
    EXPECT_EQ(select_rows(copies.there, "SELECT rate FROM tsr_rates WHERE currency_code = 'USD'"),
              (Rows{{"0.97"}}));
}

// A rate stamped far ahead of this machine's clock is skipped, and leaves the clock where it was.
TEST(ExchangeRates, ARateStampedFarAheadIsNotTaken) {
    TwoCopies copies;
    ASSERT_TRUE(set_exchange_rate(copies.there, "USD", 0.9, "2026-01-01", "EUR"));
    ASSERT_TRUE(set_exchange_rate(copies.there, "JPY", 0.006, "2026-01-01", "EUR"));
    ASSERT_TRUE(set_converted_currency(copies.there, "EUR"));
    // Stamps raised by hand far past either machine's clock.
    run_sql(copies.there, "UPDATE tsr_rates SET stamp = 99999999999999 WHERE currency_code = 'USD'; "
                          "UPDATE tsr_converted_currency SET stamp = 99999999999999");
    // The clock before the merge, to check that it neither jumps to the far stamp nor goes back.
    const std::string clock = select_value(copies.here.path, "SELECT now FROM tsr_clock");
    merge_into(copies.here.path, copies.there);
    // Only JPY, stamped normally, is taken; the USD rate and the converted currency are skipped.
    EXPECT_EQ(select_rows(copies.here.path, "SELECT currency_code FROM tsr_rates"), (Rows{{"JPY"}}));
    EXPECT_EQ(select_rows(copies.here.path, "SELECT currency_code FROM tsr_converted_currency"), (Rows{}));
    EXPECT_LT(std::stoll(select_value(copies.here.path, "SELECT now FROM tsr_clock")), 99999999999999);
    EXPECT_GE(std::stoll(select_value(copies.here.path, "SELECT now FROM tsr_clock")), std::stoll(clock));
}

} // namespace
} // namespace tessaroll
