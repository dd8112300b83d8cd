// The renewal window on the real control layer, offscreen.

#include "ui/renew_window.h"

#include "window_fixture.h"

namespace tessaroll {
namespace {

using testing::ShownMessage;

// Every test in this class renews the licence with id 1.
class RenewWindow : public testing::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The window renews `state.current_record_id`, so each test inserts its licence with id 1.
        state.current_record_id = 1;
    }
};

TEST_F(RenewWindow, RenewsAtANewPriceAndShowsTheHistory) {
    db.run("INSERT INTO licenses (id, app_name, expiry_date, license_interval, cost, currency_code) VALUES "
           "(1, 'Editor', '2025-01-31', 'Monthly', 10, 'EUR')");
    db.run("INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, "
           "currency_code) VALUES (1, '2024-12-30', 'Monthly', '2024-12-31', '2025-01-31', 9, 'EUR')");
    fake.facts.now = 1738332309000; // 2025-01-31 14:05:09 UTC
    controls.at_wait.push_back([&] {
        ASSERT_TRUE(real.window_open(window_ids::RenewWindow));
        // A `Monthly` interval fixes the new date, so the summary names one term and the date
        // picker below is disabled.
        EXPECT_EQ(real.text(ids::RenewSummaryLabel),
                  "Editor expires 2025-01-31; renewing adds one Monthly term.");
        // The paid-on day defaults to the fake's current time set above.
        EXPECT_EQ(real.text(ids::RenewPaidOnPicker), "2025-01-31");
        // The price field starts from the licence's cost, shown with two decimals.
        EXPECT_EQ(real.text(ids::RenewPriceField), "10.00");
        EXPECT_EQ(real.text(ids::RenewCurrencyField), "EUR");
        EXPECT_FALSE(real.enabled(ids::RenewUntilPicker));
        // Each history row shows the day renewed, the price with its currency, and the new expiry.
        EXPECT_EQ(items(ids::RenewHistoryList),
                  (std::vector<std::string>{"2024-12-30\n9.00 EUR\n2025-01-31"}));
        real.set_text(ids::RenewPriceField, "");
        user_type(real, ids::RenewPriceField, "12.50");
        user_click(real, ids::RenewButton);
    });
    show_renew_window(ui);

    EXPECT_FALSE(real.window_open(window_ids::RenewWindow));
    EXPECT_TRUE(fake.messages.shown.empty());
    // One monthly term from a month's last day lands on the next month's last day, and the typed
    // price becomes the licence's cost.
    EXPECT_EQ(db.value("SELECT expiry_date || ' ' || cost || ' ' || currency_code FROM licenses"),
              "2025-02-28 12.5 EUR");
    // The new renewal row keeps the cost it replaced (10.0) as `previous_price`; the older row has
    // none.
    EXPECT_EQ(
        db.value("SELECT group_concat(renewed_on || ' ' || price || ' ' || ifnull(previous_price, '-'), "
                 "'; ') FROM tsr_renewals"),
        "2024-12-30 9.0 -; 2025-01-31 12.5 10.0");
}

// With interval `None` the window cannot work out a date, so the user must pick it.
TEST_F(RenewWindow, WithoutAnIntervalTheNewDateIsAskedForAndCancelWritesNothing) {
    db.run("INSERT INTO licenses (id, app_name, expiry_date, license_interval, cost, currency_code) VALUES "
           "(1, 'Fonts', '2025-03-01', 'None', 0, 'USD')");
    controls.at_wait.push_back([&] {
        // The until picker is enabled only when the interval gives no date.
        EXPECT_TRUE(real.enabled(ids::RenewUntilPicker));
        user_click(real, ids::RenewButton); // the date it expires already: refused, the window stays
    });
    controls.at_wait.push_back([&] {
        EXPECT_TRUE(real.window_open(window_ids::RenewWindow));
        // Set directly, as the program would fill the picker.
        real.set_text(ids::RenewUntilPicker, "2026-03-01");
        user_click(real, ids::RenewButton);
    });
    show_renew_window(ui);
    EXPECT_EQ(fake.messages.shown,
              (std::vector<ShownMessage>{
                  {"Error!", "The new expiry date must come after 2025-03-01.\n", IconKind::stop}}));
    // The picked date is written as the new expiry, after the earlier attempt was refused.
    EXPECT_EQ(db.value("SELECT expiry_date FROM licenses"), "2026-03-01");

    // Cancelling closes the window and writes nothing, so only the one renewal row made above
    // remains.
    controls.at_wait.push_back([&] { user_click(real, ids::RenewCancelButton); });
    show_renew_window(ui);
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM tsr_renewals"), "1");

    // A licence without an expiry date has nothing to renew: told, and no window.
    db.run("UPDATE licenses SET expiry_date='2038-01-01'");
    show_renew_window(ui);
    // The newest box is the refusal; earlier boxes stay in the fake's list.
    EXPECT_EQ(fake.messages.shown.back(),
              (ShownMessage{"Error!", "This license has no expiry date to renew.\n", IconKind::stop}));
}

} // namespace
} // namespace tessaroll
