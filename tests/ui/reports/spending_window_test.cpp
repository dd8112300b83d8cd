// The spending window on the real control layer, offscreen.

#include "ui/spending_window.h"
#include "window_fixture.h"

#include <fstream>
#include <sstream>

namespace tessaroll {
namespace {

// Reads the whole file in binary mode, so bytes such as the PNG signature's carriage return and
// line feed come back untranslated.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Fixture data: licence 1 costs 10 EUR monthly and expires on 2025-01-31, with a 9 EUR renewal
// paid in December 2024; licence 2 costs 100 USD yearly and is due 2025-03-15.
class SpendingWindow : public testing::WindowTest {
  protected:
    void SetUp() override {
        // The base setup runs first, because the inserts below go through its db.
        WindowTest::SetUp();
        // Today is 2025-01-31. A monthly licence of 10 EUR, renewed in December; a yearly one of
        // 100 USD due in March.
        db.run(
            "INSERT INTO licenses (id, app_name, expiry_date, license_interval, cost, currency_code) VALUES "
            "(1, 'Editor', '2025-01-31', 'Monthly', 10, 'EUR'), (2, 'Suite', '2025-03-15', 'Annually', 100, "
            "'USD')");
        // This renewal row is what makes December 2024 a paid month (€9), while the licence's own
        // 10 EUR counts as due.
        db.run("INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, "
               "currency_code) VALUES (1, '2024-12-30', 'Monthly', '2024-12-31', '2025-01-31', 9, 'EUR')");
    }
};

// Each bar text is short month, amount in the chosen currency, a long label, and "forecast" only
// when something is due. December's 7 USD drops out because EUR is chosen, leaving 9. January
// shows its €10 due with forecast. February has nothing, so 0 and no forecast line.
TEST(SpendingBars, NameEachMonthWithItsAmounts) {
    const std::vector<MonthSpending> months = {
        {"2024-12", {{"USD", 7}, {"EUR", 9}}, {}},
        {"2025-01", {}, {{"EUR", 10}}},
        {"2025-02", {}, {}},
    };
    EXPECT_EQ(spending_bars(months, "EUR", {"en_US", "USD", "$"}),
              (std::vector<std::string>{"Dec\n9\nDecember 2024: paid €9, due nothing",
                                        "Jan\n10\nJanuary 2025: paid nothing, due €10\nforecast",
                                        "Feb\n0\nFebruary 2025: paid nothing, due nothing"}));
}

// Six waits, six steps: check USD bars, switch to EUR, switch to the table and back, export the
// PNG, export the SVG, then press Return to close.
TEST_F(SpendingWindow, BarsPerCurrencyTheTableAndBothPictures) {
    const std::string png = db.dir.file("spending.png");
    const std::string svg = db.dir.file("spending.svg");
    // The fake file dialog hands out these paths in order: the PNG path for the first export, the
    // SVG path for the second.
    fake.dialogs.answers = {png, svg};
    controls.at_wait.push_back([&] {
        ASSERT_TRUE(real.window_open(window_ids::SpendingWindow));
        EXPECT_EQ(items(ids::SpendingCurrencyPopup), (std::vector<std::string>{"USD", "EUR"}));
        const std::vector<std::string> bars = items(ids::SpendingChart);
        // Twenty-four monthly bars starting with February 2024, so index n is n months later: 10
        // is December 2024 and 13 is March 2025.
        ASSERT_EQ(bars.size(), 24u);
        EXPECT_EQ(bars.front(), "Feb\n0\nFebruary 2024: paid nothing, due nothing");
        // March 2025 carries licence 2's 100 USD, due on the 15th, and so it is marked as a
        // forecast.
        EXPECT_EQ(bars[13], "Mar\n100\nMarch 2025: paid nothing, due $100\nforecast");
        EXPECT_FALSE(real.visible(ids::SpendingTable));
        // Entry 1 of the popup order checked above (USD, EUR) picks EUR for the next wait.
        user_choose(real, ids::SpendingCurrencyPopup, 1);
    });
    controls.at_wait.push_back([&] {
        const std::vector<std::string> bars = items(ids::SpendingChart);
        ASSERT_EQ(bars.size(), 24u);
        EXPECT_EQ(bars[10], "Dec\n9\nDecember 2024: paid €9, due nothing");
        EXPECT_EQ(bars[11], "Jan\n10\nJanuary 2025: paid nothing, due €10\nforecast");
        user_click(real, ids::SpendingViewButton);
    });
    // The table shows one row per month as month, paid and due, each mixing all currencies instead
    // of the chosen one.
    controls.at_wait.push_back([&] {
        EXPECT_TRUE(real.visible(ids::SpendingTable));
        EXPECT_FALSE(real.visible(ids::SpendingChart));
        EXPECT_EQ(real.text(ids::SpendingViewButton), "Show Chart");
        const std::vector<std::string> rows = items(ids::SpendingTable);
        ASSERT_EQ(rows.size(), 24u);
        EXPECT_EQ(rows[10], "2024-12\n€9\n");
        // March 2025 lists both currencies due: licence 2's $100 and licence 1's €10 monthly
        // renewal, joined with " + ".
        EXPECT_EQ(rows[13], "2025-03\n\n$100 + €10");
        // Switching back to the chart, so the two exports on the next waits start from the chart
        // view again.
        user_click(real, ids::SpendingViewButton);
    });
    controls.at_wait.push_back([&] { user_click(real, ids::SpendingPngButton); });
    controls.at_wait.push_back([&] { user_click(real, ids::SpendingSvgButton); });
    // Return ends the window, which lets show_spending return to the checks below.
    controls.at_wait.push_back([&] { user_key(real, window_ids::SpendingWindow, "Return"); });
    // Blocks until the window closes; each of its waits consumes one queued step.
    show_spending(ui);

    EXPECT_FALSE(real.window_open(window_ids::SpendingWindow));
    // The first eight bytes of any PNG file are the standard PNG signature.
    EXPECT_EQ(file_text(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const std::string drawing = file_text(svg);
    EXPECT_NE(drawing.find("<svg"), std::string::npos);
    EXPECT_NE(drawing.find("<rect"), std::string::npos) << "no bar drawn";
    // One message per export; index 1 is the one for the second, SVG, export.
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown[1].text, "The spending picture was exported to:\n" + svg);
}

// With a rate the converted currency comes first, its bars in that currency, the rates named.
TEST_F(SpendingWindow, ConvertedCurrencyFirstWhenRatesAreKept) {
    // A rate of 1 EUR = 1.5 USD. December's €9 becomes $13.5, and March's $100 plus €10 becomes
    // 100 + 15 = $115.
    db.run("INSERT INTO tsr_rates (currency_code, into_code, rated_on, rate, stamp, device) VALUES "
           "('EUR', 'USD', '2025-01-02', 1.5, 1, 'D')");
    controls.at_wait.push_back([&] {
        EXPECT_EQ(items(ids::SpendingCurrencyPopup),
                  (std::vector<std::string>{"USD (converted)", "USD", "EUR"}));
        const std::vector<std::string> bars = items(ids::SpendingChart);
        ASSERT_EQ(bars.size(), 24u);
        EXPECT_EQ(bars[10], "Dec\n13.5\nDecember 2024: paid $13.5, due nothing");
        EXPECT_EQ(bars[13], "Mar\n115\nMarch 2025: paid nothing, due $115\nforecast");
        EXPECT_EQ(real.text(ids::SpendingLegendLabel), "Converted at 1 EUR = 1.5 USD (2025-01-02)");
        // Entry 2 is plain EUR, which shows unconverted bars and the ordinary legend.
        user_choose(real, ids::SpendingCurrencyPopup, 2);
    });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(items(ids::SpendingChart)[10], "Dec\n9\nDecember 2024: paid €9, due nothing");
        EXPECT_EQ(real.text(ids::SpendingLegendLabel),
                  "Filled bars: renewals paid. Hollow bars: renewals due from today on.");
        user_key(real, window_ids::SpendingWindow, "Return");
    });
    show_spending(ui);
    EXPECT_FALSE(real.window_open(window_ids::SpendingWindow));
}

} // namespace
} // namespace tessaroll
