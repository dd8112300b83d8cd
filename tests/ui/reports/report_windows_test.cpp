// The two report windows on the real control layer, offscreen.

#include "build_config.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_controls.h"
#include "qt_driver.h"
#include "ui/reports/analytics_window.h"
#include "ui/reports/expired_window.h"
#include "ui/reports/expiring_window.h"
#include "ui/reports/report_commands.h"
#include "ui/reports/report_windows.h"

#include "fake_platform.h"
#include "report_fixture.h"
#include "scripted_controls.h"
#include "ui/main_window_ids.h"
#include "ui/ui_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <utility>

namespace tessaroll {
namespace {

using testing::FakePlatform;
using testing::ReportDatabase;
using testing::ScriptedControls;

// The report windows disable this window while they are open.
constexpr int main_window = window_ids::MainWindow;
// A push button on the main window, clicked while analytics waits, to check that the click is
// swallowed.
constexpr int main_control = 2001;

// The code under test sees `controls`, a `ScriptedControls` over `real` that runs `at_wait` steps
// whenever a window waits. The tests look at `real` directly.
class ReportWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        // The main window's title carries the application version.
        ASSERT_TRUE(real.open_window({.id = main_window,
                                      .width = 860,
                                      .height = 700,
                                      .title = "Tessaroll v" + std::string(app_version)}));
        real.create(main_window,
                    {.kind = ControlKind::push_button, .id = main_control, .rect = {20, 20, 80, 25}});
    }
    // Closes every report window and drains the queue so that no event reaches the next test.
    void TearDown() override {
        real.close_window(window_ids::AnalyticsWindow);
        real.close_window(window_ids::ExpiredLicensesWindow);
        real.close_window(window_ids::ExpiringLicensesWindow);
        real.close_window(main_window);
        Event leftover;
        // The loop discards every leftover event.
        while (poll_event(real, leftover)) {
        }
    }

    // Returns the text of each row; the columns within a row are joined with newlines.
    std::vector<std::string> items(int list) const {
        std::vector<std::string> texts;
        for (int i = 0; i < real.item_count(list); ++i)
            texts.push_back(real.item_text(list, i));
        return texts;
    }

    // The report windows over the register at PATH, as the user asked for them or not.
    UiContext& over(const std::string& path, bool requested = false) {
        // Sets the path and request flag on the shared state and returns the same `ui`, so a call
        // can pass `over(...)` as its context.
        state.database_path = path;
        state.expired_report_requested = requested;
        return ui;
    }

    // Members are built in declaration order: `real` must come before `controls`, which wraps it,
    // and `ui` must come after `controls`, `fake` and `state`.
    QtControls real;
    ScriptedControls controls{real};
    FakePlatform fake;
    ReportDatabase db;
    AppState state;
    UiContext ui{controls, fake.platform(), state, {}};

    // Builds the stop box expected when the register cannot be read; `why` is the error text added
    // after the colon.
    static testing::ShownMessage unread(const std::string& why) {
        return {"Error!", "The license database could not be read: " + why + "\n", IconKind::stop};
    }
};

TEST_F(ReportWindows, AnalyticsShowsEveryTableAndWaitsForClose) {
    // Two of three licences share a category, app type and platform, giving 2/3 = 66.7% and 1/3 =
    // 33.3%. The type differs only in letter case, and the architecture differs as `ARM64`, NULL
    // and empty.
    db.run("INSERT INTO licenses (app_name, category, type, cost, license_interval, app_type, platform, "
           "architecture, currency_code) VALUES "
           "('a', 'Business', 'Subscription', 10, 'Monthly', 'Desktop App', 'Linux', 'ARM64', 'EUR'), "
           "('b', 'Business', 'subscription', 1000, 'Annually', 'Desktop App', 'Linux', NULL, 'EUR'), "
           "('c', 'Games', 'Lifetime', 0, 'None', 'Font', 'macOS', '', 'EUR')");
    // The German locale writes the euro amount with `.` grouping. The monthly 10 counts twelve
    // times, so 120 + 1000 = 1120, shown as `€1.120`.
    fake.facts.currency = "EUR";
    fake.facts.symbol = "€";
    fake.facts.locale = "de_DE";

    bool looked = false;
    controls.at_wait.push_back([&] {
        looked = true;
        EXPECT_TRUE(real.window_open(window_ids::AnalyticsWindow));
        // The window's title, size and control order are checked exactly.
        EXPECT_EQ(window_title(real, window_ids::AnalyticsWindow), "Tessaroll Analytics");
        const Rect frame = window_frame(real, window_ids::AnalyticsWindow);
        EXPECT_EQ(frame.width, 600);
        EXPECT_EQ(frame.height, 446);
        EXPECT_FALSE(window_enabled(real, main_window));

        EXPECT_EQ(control_ids(real, window_ids::AnalyticsWindow),
                  (std::vector<int>{ids::AnalyticsTabs, ids::CategoryTable, ids::LicenseTypeTable,
                                    ids::AppTypeTable, ids::PlatformTable, ids::ArchitectureTable,
                                    ids::CostTable, ids::TotalCostLabel, ids::AnalyticsCloseButton}));
        EXPECT_EQ(geometry(real, ids::AnalyticsTabs), (Rect{10, 10, 580, 406}));
        EXPECT_EQ(geometry(real, ids::CategoryTable), (Rect{20, 10, 520, 336}));
        EXPECT_EQ(items(ids::CategoryTable),
                  (std::vector<std::string>{"Business\n2\n66.7%", "Games\n1\n33.3%"}));
        // The type tab keeps `Subscription` and `subscription` apart, but the cost table below
        // merges them into one row with count 2.
        EXPECT_EQ(items(ids::LicenseTypeTable).size(), 3u); // grouping keeps letter case apart
        EXPECT_EQ(items(ids::AppTypeTable),
                  (std::vector<std::string>{"Desktop App\n2\n66.7%", "Font\n1\n33.3%"}));
        EXPECT_EQ(items(ids::PlatformTable),
                  (std::vector<std::string>{"Linux\n2\n66.7%", "macOS\n1\n33.3%"}));
        // NULL, empty and `ARM64` make three groups.
        EXPECT_EQ(items(ids::ArchitectureTable).size(), 3u);
        EXPECT_EQ(items(ids::CostTable),
                  (std::vector<std::string>{"Lifetime\n1\n€0", "Subscription\n2\n€1.120"}));
        EXPECT_EQ(real.text(ids::TotalCostLabel), "Total Cost of Licenses is €1.120");
        EXPECT_EQ(geometry(real, ids::TotalCostLabel), (Rect{30, 418, 300, 24}));
        EXPECT_EQ(geometry(real, ids::AnalyticsCloseButton), (Rect{500, 414, 80, 25}));
        EXPECT_EQ(real.text(ids::AnalyticsCloseButton), "Close");

        // Everything else the user does meanwhile is swallowed; Return presses Close. Work done
        // beside the window (a version file that arrived) is handled once it closes.
        real.post_event({EventKind::menu, -4, EventSub::plain, main_window});
        real.post_event({EventKind::custom, 69616, EventSub::plain, 0});
        user_click(real, main_control);
        user_choose(real, ids::CategoryTable, 1);
        // Return presses Close and ends the wait.
        user_key(real, window_ids::AnalyticsWindow, "Return");
    });
    show_analytics(over(db.path));

    EXPECT_TRUE(looked);
    EXPECT_FALSE(real.window_open(window_ids::AnalyticsWindow));
    // The window's controls are destroyed with it.
    EXPECT_FALSE(real.exists(ids::CategoryTable));
    EXPECT_TRUE(window_enabled(real, main_window));
    Event left;
    // The custom event is still queued for later handling, and nothing else is left.
    ASSERT_TRUE(poll_event(real, left));
    EXPECT_EQ(left, (Event{EventKind::custom, 69616, EventSub::plain, 0}));
    EXPECT_FALSE(poll_event(real, left)) << "event " << left.id << " was not discarded";
}

TEST_F(ReportWindows, AnalyticsWithoutCostsHasNoTotalLine) {
    // With no currency code the costs show with `$`. A type in capitals is shown with only its
    // first letter capitalised, and a negative cost is shown as it is.
    db.run("INSERT INTO licenses (app_name, type, cost) VALUES ('a', 'GPL', 0), ('b', 'MIT', -3)");
    controls.at_wait.push_back([&] {
        // With only zero and negative costs the total label is not created at all.
        EXPECT_FALSE(real.exists(ids::TotalCostLabel));
        EXPECT_EQ(items(ids::CostTable), (std::vector<std::string>{"Gpl\n1\n$0", "Mit\n1\n$-3"}));
        user_click(real, ids::AnalyticsCloseButton);
    });
    show_analytics(over(db.path));
    EXPECT_FALSE(real.window_open(window_ids::AnalyticsWindow));
}

TEST_F(ReportWindows, AnalyticsKeepsEachCurrencyApart) {
    // Each currency is summed on its own and the sums are joined with ` + `. For example, the two
    // USD costs give 0.99 + 1.98 = 2.97.
    db.run(
        "INSERT INTO licenses (app_name, type, cost, currency_code) VALUES ('a', 'Subscription', 49.9, "
        "'EUR'), "
        "('b', 'Subscription', 120, 'JPY'), ('c', 'Lifetime', 0.99, 'USD'), ('d', 'Lifetime', 1.98, 'USD')");
    controls.at_wait.push_back([&] {
        EXPECT_EQ(items(ids::CostTable),
                  (std::vector<std::string>{"Lifetime\n2\n$2.97", "Subscription\n2\n€49.9 + ¥120"}));
        EXPECT_EQ(real.text(ids::TotalCostLabel), "Total Cost of Licenses is $2.97 + €49.9 + ¥120");
        user_click(real, ids::AnalyticsCloseButton);
    });
    show_analytics(over(db.path));
    EXPECT_FALSE(real.window_open(window_ids::AnalyticsWindow));
}

// With a rate the Cost tab names the converted total under its table; the total line stays.
TEST_F(ReportWindows, AnalyticsShowsTheConvertedTotalWithItsRates) {
    db.run(
        "INSERT INTO licenses (app_name, type, cost, currency_code) VALUES ('a', 'Subscription', 50, 'EUR'), "
        "('b', 'Lifetime', 2, 'USD')");
    controls.at_wait.push_back([&] {
        // With no rate stored there is no converted label.
        EXPECT_FALSE(real.exists(ids::ConvertedTotalLabel));
        user_click(real, ids::AnalyticsCloseButton);
    });
    show_analytics(over(db.path));
    // One EUR-to-USD rate of 1.1, dated.
    db.run("INSERT INTO tsr_rates (currency_code, into_code, rated_on, rate, stamp, device) VALUES "
           "('EUR', 'USD', '2026-01-01', 1.1, 1, 'D')");
    controls.at_wait.push_back([&] {
        EXPECT_EQ(real.text(ids::TotalCostLabel), "Total Cost of Licenses is $2 + €50");
        // 50 EUR at 1.1 is 55 USD, plus the 2 USD, gives $57. The label names the rate and its
        // day.
        EXPECT_EQ(real.text(ids::ConvertedTotalLabel),
                  "Converted total is $57 at 1 EUR = 1.1 USD (2026-01-01)");
        EXPECT_EQ(items(ids::CostTable),
                  (std::vector<std::string>{"Lifetime\n1\n$2", "Subscription\n1\n€50"}));
        user_click(real, ids::AnalyticsCloseButton);
    });
    show_analytics(over(db.path));
    EXPECT_FALSE(real.window_open(window_ids::AnalyticsWindow));
}

TEST_F(ReportWindows, AnalyticsOverAnUnreadableDatabaseIsToldNotShownEmpty) {
    // A missing file is reported with the system's error text, and no window opens.
    show_analytics(over(db.dir.file("absent.db")));
    EXPECT_FALSE(real.window_open(window_ids::AnalyticsWindow));
    // A register without a column a tab groups by: its query fails. Such a register has none of
    // the change-stamp triggers, which name every column.
    db.run("DROP TRIGGER tsr_licenses_update; DROP TRIGGER tsr_licenses_delete; ALTER TABLE licenses DROP "
           "COLUMN architecture");
    // The failing tab query is reported with SQLite's message, and still no empty window opens.
    show_analytics(over(db.path));
    EXPECT_FALSE(real.window_open(window_ids::AnalyticsWindow));
    // One box per failure, and the main window is left enabled.
    EXPECT_EQ(fake.messages.shown,
              (std::vector<testing::ShownMessage>{unread("No such file or directory"),
                                                  unread("no such column: architecture")}));
    EXPECT_TRUE(window_enabled(real, main_window));
}

// The expired licences and those expiring soon share one kind of window: a list that opens,
// is reused when asked for again, copies a row's name and closes with Return.
struct ReportListCase {
    const char* name;
    int window;
    const char* title;
    int list;
    int hint_label;
    int close_button;
    void (*show)(UiContext&);
    void (*copy)(UiContext&);
    void (*close)(UiContext&);
    const char* rows; // VALUES of (app_name, version, vendor, expiry_date)
    // Built when the test runs, because the rows use `DATE('now')`.
    std::vector<std::string> (*listed)(ReportDatabase&);
    // What changes before the list is asked for again while open, and how many rows stay.
    void (*before_asking_again)(FakePlatform&, AppState&);
    // How many of the first rows of `listed` remain after the second request.
    std::size_t rows_after_asking_again;
    std::vector<std::pair<int, std::string>> copies; // the row chosen, then the clipboard
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const ReportListCase& c, std::ostream* out) {
    *out << c.name;
}

// In the expired case, the licence expiring today and the one whose date lacks zero padding are
// not listed. The oldest expiry comes first, and an empty vendor shows as `Unknown`. In the
// expiring case, yesterday and 40 days ahead fall outside the default 30 days. Rows are soonest
// first, with the days left in the last column.
const ReportListCase report_list_cases[] = {
    {.name = "Expired",
     .window = window_ids::ExpiredLicensesWindow,
     .title = "Your Expired Licenses",
     .list = ids::ExpiredList,
     .hint_label = ids::ExpiredHintLabel,
     .close_button = ids::ExpiredCloseButton,
     .show = show_expired_licenses,
     .copy = copy_expired_row,
     .close = close_expired_window,
     .rows = "('Editor', '2.1', 'Acme', DATE('now', '-1 day')), ('Viewer', '', '', '2001-02-03'), "
             "('Today', '', 'Acme', DATE('now')), ('Unpadded', '', 'Acme', '2024-1-5')",
     .listed =
         [](ReportDatabase& db) {
             return std::vector<std::string>{"Viewer\nUnknown\n2001-02-03",
                                             "Editor (2.1)\nAcme\n" +
                                                 db.value("SELECT DATE('now', '-1 day')")};
         },
     // Each licence once, however often the user asks.
     .before_asking_again = [](FakePlatform&, AppState& state) { state.expired_report_requested = true; },
     .rows_after_asking_again = 2,
     .copies = {{1, "Editor (2.1)"}, {0, "Viewer"}}},
    {.name = "ExpiringSoon",
     .window = window_ids::ExpiringLicensesWindow,
     .title = "Your Licenses Expiring Soon",
     .list = ids::ExpiringList,
     .hint_label = ids::ExpiringHintLabel,
     .close_button = ids::ExpiringCloseButton,
     .show = show_expiring_licenses,
     .copy = copy_expiring_row,
     .close = close_expiring_window,
     .rows = "('Later', '', 'Acme', DATE('now', '+12 days')), ('Today', '3', '', DATE('now')), "
             "('Gone', '', 'Acme', DATE('now', '-1 day')), ('Far', '', 'Acme', DATE('now', '+40 days'))",
     .listed =
         [](ReportDatabase& db) {
             return std::vector<std::string>{"Today (3)\nUnknown\n" + db.value("SELECT DATE('now')") + "\n0",
                                             "Later\nAcme\n" + db.value("SELECT DATE('now', '+12 days')") +
                                                 "\n12"};
         },
     // A shorter warning: fewer rows in the same window.
     .before_asking_again = [](FakePlatform& fake,
                               AppState&) { fake.settings.values[expiry_warning_days_key] = 5; },
     .rows_after_asking_again = 1,
     .copies = {{0, "Today (3)"}}},
};

// Uses the `ReportWindows` members for each `ReportListCase`.
class ReportListWindows : public ReportWindows, public ::testing::WithParamInterface<ReportListCase> {};

TEST_P(ReportListWindows, OpensIsReusedCopiesAndCloses) {
    const ReportListCase& c = GetParam();
    // Appends the case's VALUES rows to one INSERT.
    db.run(std::string("INSERT INTO licenses (app_name, version, vendor, expiry_date) VALUES ") + c.rows);
    c.show(over(db.path));

    ASSERT_TRUE(real.window_open(c.window));
    EXPECT_EQ(window_title(real, c.window), c.title);
    EXPECT_EQ(window_frame(real, c.window).width, 600);
    EXPECT_EQ(window_frame(real, c.window).height, 400);
    EXPECT_EQ(control_ids(real, c.window), (std::vector<int>{c.list, c.hint_label, c.close_button}));
    EXPECT_EQ(geometry(real, c.list), (Rect{10, 10, 580, 340}));
    EXPECT_EQ(geometry(real, c.hint_label), (Rect{20, 368, 300, 24}));
    EXPECT_EQ(real.text(c.hint_label), "Click on a row to copy its name to the Clipboard");
    EXPECT_EQ(geometry(real, c.close_button), (Rect{490, 364, 80, 25}));
    const std::vector<std::string> listed = c.listed(db);
    EXPECT_EQ(items(c.list), listed);
    EXPECT_FALSE(window_enabled(real, main_window));
    // Opening plays the notice sound once and raises the application once.
    EXPECT_EQ(fake.services.sounds, std::vector<Sound>{Sound::notice});
    EXPECT_EQ(fake.services.brought_to_front, 1);
    EXPECT_TRUE(fake.messages.shown.empty());

    // Asked again while open: the same window, no second sound.
    c.before_asking_again(fake, state);
    // A second request while the window is open refreshes the same list without another sound or
    // raise.
    c.show(ui);
    EXPECT_EQ(items(c.list),
              std::vector<std::string>(listed.begin(), listed.begin() + c.rows_after_asking_again));
    EXPECT_EQ(fake.services.sounds.size(), 1u);
    EXPECT_EQ(fake.services.brought_to_front, 1);

    // With no row selected, copying leaves the clipboard empty.
    c.copy(ui);
    EXPECT_EQ(fake.services.clipboard, "");
    Event event;
    for (const auto& [row, copied] : c.copies) {
        // The choice posts a control event for the list. The test checks that event and then calls
        // the copy handler itself, as dispatch would.
        user_choose(real, c.list, row);
        ASSERT_TRUE(poll_event(real, event));
        EXPECT_EQ(event.kind, EventKind::control);
        EXPECT_EQ(event.id, c.list);
        c.copy(ui);
        EXPECT_EQ(fake.services.clipboard, copied);
        // Drains whatever else the choice queued, so the next poll sees the next choice's event.
        while (poll_event(real, event)) {
        }
    }

    // Return must post a click on the close button, which the test then handles through `close`.
    user_key(real, c.window, "Return");
    ASSERT_TRUE(poll_event(real, event));
    EXPECT_EQ(event.kind, EventKind::control);
    EXPECT_EQ(event.id, c.close_button);
    c.close(ui);
    EXPECT_FALSE(real.window_open(c.window));
    EXPECT_TRUE(window_enabled(real, main_window));
    EXPECT_TRUE(fake.messages.shown.empty());
}

// Names each instance after its case, giving
// `Reports/ReportListWindows.OpensIsReusedCopiesAndCloses/Expired` and `.../ExpiringSoon`.
INSTANTIATE_TEST_SUITE_P(Reports, ReportListWindows, ::testing::ValuesIn(report_list_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportWindows, NoExpiredLicensesIsReportedOnlyOnRequest) {
    // Neither licence is expired: one expires today, which does not count as expired, and the
    // other lies far ahead.
    db.run("INSERT INTO licenses (app_name, expiry_date) VALUES ('Fresh', '2038-01-01'), ('Today', "
           "DATE('now'))");
    // Without a request nothing is shown and the application is not raised.
    show_expired_licenses(over(db.path));
    EXPECT_FALSE(real.window_open(window_ids::ExpiredLicensesWindow));
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(fake.services.brought_to_front, 0);

    // On request an information box reports that none expired; it raises the application once and
    // plays no sound.
    show_expired_licenses(over(db.path, true));
    EXPECT_FALSE(real.window_open(window_ids::ExpiredLicensesWindow));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(
        fake.messages.shown[0],
        (testing::ShownMessage{"No Expired Licenses!",
                               "There are no licenses found with an expiration date.\n", IconKind::app}));
    EXPECT_EQ(fake.services.brought_to_front, 1);
    EXPECT_TRUE(fake.services.sounds.empty());
    EXPECT_TRUE(window_enabled(real, main_window));
}

TEST_F(ReportWindows, AnUnreadableDatabaseIsToldOnRequestNeverAsNoExpiredLicenses) {
    // Renaming the column makes the expiry query fail.
    db.run("ALTER TABLE licenses RENAME COLUMN expiry_date TO expires");
    show_expired_licenses(over(db.path)); // at start-up: silent
    show_expired_licenses(over(db.dir.file("absent.db"), true));
    show_expired_licenses(over(db.path, true));
    EXPECT_FALSE(real.window_open(window_ids::ExpiredLicensesWindow));
    // The silent start-up failure adds no box. Each requested failure is told with its reason,
    // never as no expired licences.
    EXPECT_EQ(fake.messages.shown,
              (std::vector<testing::ShownMessage>{unread("No such file or directory"),
                                                  unread("no such column: expiry_date")}));
    EXPECT_TRUE(fake.services.sounds.empty());
}

TEST_F(ReportWindows, NoneExpiringSoonTheWarningOffAndAnUnreadableRegisterAreTold) {
    // One licence is beyond the default 30 days and the other lies far ahead, so nothing is
    // expiring soon.
    db.run("INSERT INTO licenses (app_name, expiry_date) VALUES ('Far', DATE('now', '+40 days')), "
           "('Never', '2038-01-01')");
    show_expiring_licenses(over(db.path));
    fake.settings.values[expiry_warning_days_key] = 0;
    // A warning of 0 days gives a box saying the warning is off, naming the setting and the
    // settings file.
    show_expiring_licenses(over(db.path));
    fake.settings.values[expiry_warning_days_key] = 1;
    // An unreadable register is told with the usual stop box.
    show_expiring_licenses(over(db.dir.file("absent.db")));
    EXPECT_FALSE(real.window_open(window_ids::ExpiringLicensesWindow));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<testing::ShownMessage>{
                  {"No Licenses Expiring Soon!", "There are no licenses expiring within the next 30 days.\n",
                   IconKind::app},
                  {"No Licenses Expiring Soon!",
                   "The warning before licenses expire is switched off (ExpiryWarningDays is 0 in "
                   "/home/jane/.config/com.ovel.Tessaroll.conf).\n",
                   IconKind::app},
                  unread("No such file or directory")}));
    // None of the three cases sends a notification.
    EXPECT_TRUE(fake.services.notifications.empty());
}

// At start-up the notice waits for the expired window; its click goes through the event queue
// to the same command as the menu item.
TEST_F(ReportWindows, StartupNoticeFollowsTheExpiredWindowAndItsClickOpensTheList) {
    // One expired licence and four expiring in 1 to 4 days.
    db.run("INSERT INTO licenses (app_name, version, expiry_date) VALUES "
           "('Old', '', '2001-02-03'), ('A', '1', DATE('now', '+1 day')), ('B', '', DATE('now', '+2 days')), "
           "('C', '', DATE('now', '+3 days')), ('D', '', DATE('now', '+4 days'))");
    CommandTable table;
    add_report_commands(ui, table);
    show_expired_licenses(over(db.path));
    ASSERT_TRUE(real.window_open(window_ids::ExpiredLicensesWindow));
    // While the expired window is open, the notice is held back.
    offer_expiring_notice(ui);
    EXPECT_TRUE(fake.services.notifications.empty());

    // Closing the expired window through dispatch sends the held notice.
    dispatch_event(table, {EventKind::control, ids::ExpiredCloseButton, EventSub::plain,
                           window_ids::ExpiredLicensesWindow});
    ASSERT_EQ(fake.services.notifications.size(), 1u);
    EXPECT_EQ(fake.services.notifications[0].summary, "4 licences expire within 30 days");
    // The body lists three names, with the version in brackets when there is one, then counts the
    // rest: 4 − 3 = 1 more.
    EXPECT_EQ(fake.services.notifications[0].body, "A (1)\nB\nC\nand 1 more");
    EXPECT_FALSE(real.window_open(window_ids::ExpiringLicensesWindow));

    // The click only queues a `ShowExpiringSoon` menu event; the list opens when that event is
    // dispatched, through the same command as the menu item.
    fake.services.notifications[0].on_click();
    Event event;
    ASSERT_TRUE(poll_event(real, event));
    EXPECT_EQ(event.kind, EventKind::menu);
    EXPECT_EQ(event.id, commands::ShowExpiringSoon);
    dispatch_event(table, event);
    EXPECT_TRUE(real.window_open(window_ids::ExpiringLicensesWindow));
    EXPECT_EQ(items(ids::ExpiringList).size(), 4u);

    // Without an expired window the notice goes at once; switched off, none goes.
    offer_expiring_notice(ui);
    EXPECT_EQ(fake.services.notifications.size(), 2u);
    fake.settings.values[expiry_warning_days_key] = 0;
    offer_expiring_notice(ui);
    // A warning of 0 days sends nothing.
    EXPECT_EQ(fake.services.notifications.size(), 2u);
}

TEST(ExpiringNotice, SummaryCountsLicencesAndDays) {
    // The summary switches between singular and plural for both the licence count and the day
    // count.
    EXPECT_EQ(expiring_notice_summary(1, 1), "1 licence expires within 1 day");
    EXPECT_EQ(expiring_notice_summary(2, 30), "2 licences expire within 30 days");
    // With a single licence the body has no "and N more" line.
    EXPECT_EQ(expiring_notice_body({{.app_name = "Solo", .version = "2"}}), "Solo (2)");
}

} // namespace
} // namespace tessaroll
