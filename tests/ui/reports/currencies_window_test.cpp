// The Currencies window on the real control layer, offscreen.

#include "ui/currencies_window.h"

#include "window_fixture.h"

namespace tessaroll {
namespace {

using testing::ShownMessage;

// Drives the Currencies window through a script of steps queued on `controls.at_wait`. Each step
// runs the next time the window waits for input.
class CurrenciesWindow : public testing::WindowTest {
  protected:
    // Typed text arrives as events the window discards while it waits for a button, and each wait
    // would take the script's next step: the fields are filled as the program fills them.
    void type_into(int field, const std::string& text) { real.set_text(field, text); }
};

// The steps run in queue order, one per wait. The last one presses Return, which closes the window
// so that `show_currencies` can return and the database checks below can run.
TEST_F(CurrenciesWindow, AddChangeDeleteAndTheConvertedCurrency) {
    controls.at_wait.push_back([&] {
        // An `ASSERT` inside a step ends only that step, so the checks that follow it in the step
        // are skipped.
        ASSERT_TRUE(real.window_open(window_ids::CurrenciesWindow));
        EXPECT_EQ(real.text(ids::CurrenciesConvertedField), "USD");
        EXPECT_TRUE(items(ids::CurrenciesList).empty());
        EXPECT_EQ(real.text(ids::CurrenciesDatePicker), "2025-01-31");
        // The code goes in lower case; the list row shows `EUR`, so the window stores codes in
        // upper case.
        type_into(ids::CurrenciesCodeField, "eur");
        type_into(ids::CurrenciesRateField, "1.1");
        user_click(real, ids::CurrenciesSetButton);
    });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(items(ids::CurrenciesList), (std::vector<std::string>{"EUR\n1.1\nUSD\n2025-01-31"}));
        // The rate field still holds `1.1`, so only the code is at fault here. This produces the
        // first expected stop box.
        type_into(ids::CurrenciesCodeField, "XYZ");
        user_click(real, ids::CurrenciesSetButton);
    });
    controls.at_wait.push_back([&] {
        type_into(ids::CurrenciesCodeField, "GBP");
        // A rate of 0 is refused with the second stop box, and `GBP` is never added.
        type_into(ids::CurrenciesRateField, "0");
        user_click(real, ids::CurrenciesSetButton);
    });
    // Choosing the row fills the code and rate fields from it, as the next step checks.
    controls.at_wait.push_back([&] { user_choose(real, ids::CurrenciesList, 0); });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(real.text(ids::CurrenciesCodeField), "EUR");
        EXPECT_EQ(real.text(ids::CurrenciesRateField), "1.1");
        type_into(ids::CurrenciesRateField, "1.2"); // the same day: changed, not added
        user_click(real, ids::CurrenciesSetButton);
    });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(items(ids::CurrenciesList), (std::vector<std::string>{"EUR\n1.2\nUSD\n2025-01-31"}));
        user_choose(real, ids::CurrenciesList, 0);
    });
    // Deleting acts on the row chosen in the step before.
    controls.at_wait.push_back([&] { user_click(real, ids::CurrenciesDeleteButton); });
    controls.at_wait.push_back([&] {
        EXPECT_TRUE(items(ids::CurrenciesList).empty());
        type_into(ids::CurrenciesConvertedField, "chf");
        user_click(real, ids::CurrenciesConvertButton);
    });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(real.text(ids::CurrenciesConvertedField), "CHF");
        user_key(real, window_ids::CurrenciesWindow, "Return");
    });
    show_currencies(ui);

    // The Return key sent by the last step closed the window.
    EXPECT_FALSE(real.window_open(window_ids::CurrenciesWindow));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<ShownMessage>{
                  {"Error!", "The currency must be an ISO 4217 code such as EUR.\n", IconKind::stop},
                  {"Error!", "An exchange rate must be a number above 0.\n", IconKind::stop}}));
    // One row remains and its rate is null. So the change at the same day updated the `EUR` row in
    // place, and the delete cleared its rate instead of removing the row.
    EXPECT_EQ(db.value("SELECT currency_code || ' ' || ifnull(rate, 'deleted') FROM tsr_rates"),
              "EUR deleted");
    // The converted currency is stored in upper case, just like the codes.
    EXPECT_EQ(db.value("SELECT currency_code FROM tsr_converted_currency"), "CHF");
}

} // namespace
} // namespace tessaroll
