/*
 * Tests the day arithmetic behind renewals, and renew_license on a register holding one licence.
 * The Terms test runs parse_day, term_months, add_months with an anchor day and day_after_epoch
 * through fixed cases. The Renewals fixture inserts licence 1; each test renews it, then reads
 * back the tsr_renewals history and the licence's expiry, cost and currency. Refusal tests check
 * the user's message and that nothing was written.
 */
#include "store/renewals.h"

#include "store/records.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace tessaroll {
namespace {

using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;
using testing::StoreFixture;

TEST(Terms, MonthsByIntervalWithMonthEndsAndLeapDays) {
    const struct {
        const char* from;
        const char* interval;
        // The day of the month the terms started from, so a month end clamped short can grow back
        // to it.
        int anchor;
        const char* to;
    } cases[] = {
        {"2025-01-31", "Monthly", 31, "2025-02-28"},   {"2024-01-31", "monthly", 31, "2024-02-29"},
        {"2025-02-28", "Monthly", 31, "2025-03-31"},   {"2025-02-28", "Monthly", 28, "2025-03-28"},
        {"2025-11-30", "Quarterly", 30, "2026-02-28"}, {"2025-12-15", "Monthly", 15, "2026-01-15"},
        {"2024-02-29", "Annually", 29, "2025-02-28"},  {"2027-02-28", "ANNUALLY", 29, "2028-02-29"},
        {"2025-10-31", "Quarterly", 31, "2026-01-31"},
    };
    // From 2025-02-28, anchor 31 gives 03-31 but anchor 28 gives 03-28; 2024-02-29 plus a year
    // clamps to 2025-02-28. Interval names match in any letter case.
    for (const auto& c : cases) {
        const auto from = parse_day(c.from);
        const auto months = term_months(c.interval);
        ASSERT_TRUE(from && months) << c.from << " " << c.interval;
        EXPECT_EQ(day_string(add_months(*from, *months, c.anchor)), c.to) << c.from << " " << c.interval;
    }
    // Days are counted from 1970-01-01, so 19782 lands on the leap day 2024-02-29 and -1 on the
    // day before.
    EXPECT_EQ(day_string(day_after_epoch(0)), "1970-01-01");
    EXPECT_EQ(day_string(day_after_epoch(20088)), "2024-12-31");
    EXPECT_EQ(day_string(day_after_epoch(19782)), "2024-02-29");
    EXPECT_EQ(day_string(day_after_epoch(-1)), "1969-12-31");
    for (const char* none : {"None", "Other", "", "weekly"})
        EXPECT_EQ(term_months(none), std::nullopt) << none;
    // Rejected: a day February 2025 lacks, month 13, an unpadded month, day zero, no dashes, and
    // trailing text.
    for (const char* no_day :
         {"2025-02-29", "2025-13-01", "2025-1-01", "2025-01-00", "20250101", "2025-01-01x"})
        EXPECT_EQ(parse_day(no_day), std::nullopt) << no_day;
}

// Builds a request renewing on ON; by default it has no price, an empty currency and an empty new
// expiry.
RenewalRequest asked(const std::string& on, std::optional<double> price = std::nullopt,
                     const std::string& currency_code = "", const std::string& new_expiry = "") {
    RenewalRequest request;
    request.on = on;
    request.price = price;
    request.currency_code = currency_code;
    request.new_expiry = new_expiry;
    return request;
}

class Renewals : public ::testing::Test {
  protected:
    StoreFixture db;

    // Licence 1: "Editor", 10 EUR a month, expiring on EXPIRY.
    void license(const std::string& expiry, const std::string& interval = "Monthly") {
        // Fixed id 1, so each test can renew the licence by that id.
        run_sql(db.path,
                "INSERT INTO licenses (id, app_name, expiry_date, license_interval, cost, currency_code) "
                "VALUES (1, 'Editor', '" +
                    expiry + "', '" + interval + "', 10, 'EUR')");
    }
    Rows stored() { return select_rows(db.path, "SELECT expiry_date, cost, currency_code FROM licenses"); }
};

TEST_F(Renewals, EachTermStartsWhereTheLastEndedAndKeepsItsDay) {
    license("2025-01-31");
    for (const char* on : {"2025-01-20", "2025-02-20", "2025-03-25"})
        ASSERT_TRUE(renew_license(db.path, 1, asked(on)));
    // With anchor 31, 01-31 clamps to 02-28, returns to 03-31, then clamps to 04-30.
    // previous_price stays NULL because no new price was given.
    EXPECT_EQ(select_rows(db.path,
                          "SELECT renewed_on, term, previous_expiry, new_expiry, price, currency_code, "
                          "previous_price FROM tsr_renewals ORDER BY id"),
              (Rows{{"2025-01-20", "Monthly", "2025-01-31", "2025-02-28", "10.0", "EUR", "<null>"},
                    {"2025-02-20", "Monthly", "2025-02-28", "2025-03-31", "10.0", "EUR", "<null>"},
                    {"2025-03-25", "Monthly", "2025-03-31", "2025-04-30", "10.0", "EUR", "<null>"}}));
    EXPECT_EQ(stored(), (Rows{{"2025-04-30", "10.0", "EUR"}}));
}

TEST_F(Renewals, ANewPriceBecomesTheLicencesAndTheOldOneStaysInTheHistory) {
    license("2025-06-30", "Annually");
    // A year from 2025-06-30, at 12.5 in lower-case usd.
    const Outcome<Renewal> renewed = renew_license(db.path, 1, asked("2025-06-01", 12.5, "usd"));
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed.value().new_expiry, "2026-06-30");
    EXPECT_EQ(renewed.value().previous_price, 10);
    // The currency is stored in upper case.
    EXPECT_EQ(stored(), (Rows{{"2026-06-30", "12.5", "USD"}}));

    const Outcome<std::vector<Renewal>> history = license_renewals(db.path, 1);
    ASSERT_TRUE(history);
    ASSERT_EQ(history.value().size(), 1u);
    EXPECT_EQ(history.value()[0], renewed.value());
    EXPECT_EQ(history.value()[0].previous_currency_code, "EUR");
}

TEST_F(Renewals, ALapsedLicenceRenewsFromTheDayItIsRenewed) {
    license("2024-03-31", "Quarterly");
    // The expiry 2024-03-31 lies before the renewal day, so the quarter runs from 2025-01-10 to
    // 2025-04-10.
    ASSERT_TRUE(renew_license(db.path, 1, asked("2025-01-10")));
    EXPECT_EQ(stored(), (Rows{{"2025-04-10", "10.0", "EUR"}}));
}

TEST_F(Renewals, WithoutAnIntervalOnlyAGivenDateRenews) {
    license("2025-03-01", "None");
    const Outcome<Renewal> refused = renew_license(db.path, 1, asked("2025-02-01"));
    EXPECT_EQ(refused.kind(), OutcomeKind::refused);
    ASSERT_TRUE(refused.message());
    EXPECT_EQ(refused.message()->text, "This license has no renewal interval: give its new expiry date.\n");

    const struct {
        const char* until;
        const char* text;
    } refusals[] = {{"2025-03-01", "The new expiry date must come after 2025-03-01.\n"},
                    {"next year", "The new expiry date is no date: next year\n"}};
    // A date equal to the current expiry and a text that is no date are both refused.
    for (const auto& r : refusals) {
        const Outcome<Renewal> outcome =
            renew_license(db.path, 1, asked("2025-02-01", std::nullopt, "", r.until));
        ASSERT_TRUE(outcome.message()) << r.until;
        EXPECT_EQ(outcome.message()->text, r.text);
    }
    EXPECT_EQ(select_value(db.path, "SELECT COUNT(*) FROM tsr_renewals"), "0");

    ASSERT_TRUE(renew_license(db.path, 1, asked("2025-02-01", std::nullopt, "", "2025-09-01")));
    // A given date is recorded with the term Date.
    EXPECT_EQ(select_rows(db.path, "SELECT term, new_expiry FROM tsr_renewals"),
              (Rows{{"Date", "2025-09-01"}}));
}

TEST_F(Renewals, RefusesWhatCannotRenewAndWritesNothing) {
    license(no_expiry_date);
    const struct {
        std::int64_t id;
        const char* on;
        const char* text;
    } cases[] = {{1, "2025-01-01", "This license has no expiry date to renew.\n"},
                 {2, "2025-01-01", nullptr}}; // gone: the licence-gone box
    for (const auto& c : cases) {
        const Outcome<Renewal> outcome = renew_license(db.path, c.id, asked(c.on));
        EXPECT_EQ(outcome.kind(), OutcomeKind::refused) << c.id;
        if (c.text != nullptr) {
            ASSERT_TRUE(outcome.message());
            EXPECT_EQ(outcome.message()->text, c.text);
        } else {
            EXPECT_EQ(outcome.problem(), Problem::not_found);
        }
    }
    run_sql(db.path, "UPDATE licenses SET expiry_date='2025-05-05'");
    // The renewal day must be written as year-month-day.
    const Outcome<Renewal> bad_day = renew_license(db.path, 1, asked("31/01/2025"));
    ASSERT_TRUE(bad_day.message());
    EXPECT_EQ(bad_day.message()->text, "The renewal date is no date: 31/01/2025\n");
    EXPECT_EQ(select_value(db.path, "SELECT COUNT(*) FROM tsr_renewals"), "0");
    EXPECT_EQ(stored(), (Rows{{"2025-05-05", "10.0", "EUR"}}));
}

TEST_F(Renewals, TheHistoryGoesWithItsLicence) {
    license("2025-01-31");
    run_sql(db.path, "INSERT INTO licenses (id, app_name) VALUES (2, 'Other')");
    // An empty renewal day means today, as the next check shows.
    ASSERT_TRUE(renew_license(db.path, 1, asked("")));
    EXPECT_EQ(select_value(db.path, "SELECT renewed_on = DATE('now') FROM tsr_renewals"), "1");
    // Deleting another licence leaves licence 1's renewal alone.
    EXPECT_TRUE(delete_license(db.path, 2));
    EXPECT_EQ(select_value(db.path, "SELECT COUNT(*) FROM tsr_renewals"), "1");
    // Whoever deletes it, the history leaves with the licence.
    run_sql(db.path, "DELETE FROM licenses WHERE id=1");
    EXPECT_EQ(select_value(db.path, "SELECT COUNT(*) FROM tsr_renewals"), "0");
}

} // namespace
} // namespace tessaroll
