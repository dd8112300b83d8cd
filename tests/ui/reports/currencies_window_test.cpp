// The Currencies window on the real control layer, offscreen.

#include "platform/qt/qt_controls.h"
#include "qt_driver.h"
#include "ui/currencies_window.h"
#include "ui/main_window_ids.h"
#include "ui/ui_context.h"

#include "fake_platform.h"
#include "report_fixture.h"
#include "scripted_controls.h"

#include <gtest/gtest.h>

namespace tessaroll {
namespace {

using testing::FakePlatform;
using testing::ReportDatabase;
using testing::ScriptedControls;
using testing::ShownMessage;

class CurrenciesWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(
            real.open_window({.id = window_ids::MainWindow, .width = 300, .height = 200, .title = "Main"}));
        state.database_path = db.path;
    }

    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (int i = 0; i < real.item_count(ids::CurrenciesList); ++i)
            texts.push_back(real.item_text(ids::CurrenciesList, i));
        return texts;
    }

    // Typed text arrives as events the window discards while it waits for a button, and each wait
    // would take the script's next step: the fields are filled as the program fills them.
    void type_into(int field, const std::string& text) { real.set_text(field, text); }

    QtControls real;
    ScriptedControls controls{real};
    FakePlatform fake;
    ReportDatabase db;
    AppState state;
    UiContext ui{controls, fake.platform(), state, {}};
};

TEST_F(CurrenciesWindow, AddChangeDeleteAndTheConvertedCurrency) {
    controls.at_wait.push_back([&] {
        ASSERT_TRUE(real.window_open(window_ids::CurrenciesWindow));
        EXPECT_EQ(real.text(ids::CurrenciesConvertedField), "USD");
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(real.text(ids::CurrenciesDatePicker), "2025-01-31");
        type_into(ids::CurrenciesCodeField, "eur");
        type_into(ids::CurrenciesRateField, "1.1");
        user_click(real, ids::CurrenciesSetButton);
    });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(rows(), (std::vector<std::string>{"EUR\n1.1\nUSD\n2025-01-31"}));
        type_into(ids::CurrenciesCodeField, "XYZ");
        user_click(real, ids::CurrenciesSetButton);
    });
    controls.at_wait.push_back([&] {
        type_into(ids::CurrenciesCodeField, "GBP");
        type_into(ids::CurrenciesRateField, "0");
        user_click(real, ids::CurrenciesSetButton);
    });
    controls.at_wait.push_back([&] { user_choose(real, ids::CurrenciesList, 0); });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(real.text(ids::CurrenciesCodeField), "EUR");
        EXPECT_EQ(real.text(ids::CurrenciesRateField), "1.1");
        type_into(ids::CurrenciesRateField, "1.2"); // the same day: changed, not added
        user_click(real, ids::CurrenciesSetButton);
    });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(rows(), (std::vector<std::string>{"EUR\n1.2\nUSD\n2025-01-31"}));
        user_choose(real, ids::CurrenciesList, 0);
    });
    controls.at_wait.push_back([&] { user_click(real, ids::CurrenciesDeleteButton); });
    controls.at_wait.push_back([&] {
        EXPECT_TRUE(rows().empty());
        type_into(ids::CurrenciesConvertedField, "chf");
        user_click(real, ids::CurrenciesConvertButton);
    });
    controls.at_wait.push_back([&] {
        EXPECT_EQ(real.text(ids::CurrenciesConvertedField), "CHF");
        user_key(real, window_ids::CurrenciesWindow, "Return");
    });
    show_currencies(ui);

    EXPECT_FALSE(real.window_open(window_ids::CurrenciesWindow));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<ShownMessage>{
                  {"Error!", "The currency must be an ISO 4217 code such as EUR.\n", IconKind::stop},
                  {"Error!", "An exchange rate must be a number above 0.\n", IconKind::stop}}));
    EXPECT_EQ(db.value("SELECT currency_code || ' ' || ifnull(rate, 'deleted') FROM tsr_rates"), "EUR deleted");
    EXPECT_EQ(db.value("SELECT currency_code FROM tsr_converted_currency"), "CHF");
}

} // namespace
} // namespace tessaroll
