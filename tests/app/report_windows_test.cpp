// The two report windows on the real control layer, offscreen.

#include "app/analytics_window.h"
#include "app/expired_window.h"
#include "app/expiring_window.h"
#include "app/report_commands.h"
#include "app/report_windows.h"
#include "build_config.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_controls.h"
#include "qt_driver.h"

#include "fake_platform.h"
#include "report_fixture.h"
#include "scripted_controls.h"
#include "ui/main_window_ids.h"
#include "ui/ui_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tessaroll {
namespace {

using testing::FakePlatform;
using testing::ReportDatabase;
using testing::ScriptedControls;

constexpr int main_window = window_ids::MainWindow;
constexpr int main_control = 2001;

// Tests run against the real Qt control layer wrapped in ScriptedControls. The lambdas a test
// pushes onto controls.at_wait run while show_analytics is blocked waiting for the user, which is
// the only point at which the open analytics window can be inspected.
class ReportWindows : public ::testing::Test {
  protected:
    // Opens the main window at 860 x 700 and adds one push button, so tests can check that the
    // main window is disabled under a report window and that clicks on it are swallowed.
    void SetUp() override {
        ASSERT_TRUE(real.open_window({.id = main_window,
                                      .width = 860,
                                      .height = 700,
                                      .title = "Tessaroll v" + std::string(app_version)}));
        real.create(main_window,
                    {.kind = ControlKind::push_button, .id = main_control, .rect = {20, 20, 80, 25}});
    }
    // Closes all three report windows and the main window, whichever of them the test opened. It
    // then drains the queue so that no event posted during one test reaches the next.
    void TearDown() override {
        real.close_window(AnalyticsWindow);
        real.close_window(ExpiredLicensesWindow);
        real.close_window(ExpiringLicensesWindow);
        real.close_window(main_window);
        Event leftover;
        while (poll_event(real, leftover)) {
        }
    }

    // Collects every item's text in list order. The report lists join their columns with newlines,
    // as the expectations show, so one string stands for one whole row.
    std::vector<std::string> items(int list) const {
        std::vector<std::string> texts;
        for (int i = 0; i < real.item_count(list); ++i)
            texts.push_back(real.item_text(list, i));
        return texts;
    }

    // The report windows over the register at PATH, as the user asked for them or not.
    UiContext& over(const std::string& path, bool requested = false) {
        state.database_path = path;
        state.expired_report_requested = requested;
        return ui;
    }

    // Declaration order matters: C++ initialises members in this order, so real exists before
    // controls wraps it, and controls, fake and state all exist before ui is built from them.
    QtControls real;
    ScriptedControls controls{real};
    FakePlatform fake;
    ReportDatabase db;
    AppState state;
    UiContext ui{controls, fake.platform(), state, {}, {}};

    // The expected report of a failed read: the stop icon, the read error appended after a colon,
    // and a closing newline.
    static testing::ShownMessage unread(const std::string& why) {
        return {"Error!", "The license database could not be read: " + why + "\n", IconKind::stop};
    }
};

// The data is built so that each table's grouping can be seen. 'Subscription' and 'subscription'
// are separate license types, and NULL and '' are separate architectures, so those tables have
// three rows while the others have two. 2 of 3 rows gives 66.7%.
TEST_F(ReportWindows, AnalyticsShowsEveryTableAndWaitsForClose) {
    db.run("INSERT INTO licenses (app_name, category, type, cost, license_interval, app_type, platform, "
           "architecture) VALUES "
           "('a', 'Business', 'Subscription', 10, 'Monthly', 'Desktop App', 'Linux', 'ARM64'), "
           "('b', 'Business', 'subscription', 1000, 'Annually', 'Desktop App', 'Linux', NULL), "
           "('c', 'Games', 'Lifetime', 0, 'None', 'Font', 'macOS', '')");
    // With these facts the costs come out as €1.120. The monthly 10 counts as 10 x 12 = 120, which
    // added to the annual 1000 gives 1120. The cost table merges both spellings of Subscription
    // into one row of 2, and the de_DE locale puts a dot between thousands.
    fake.facts.currency = "EUR";
    fake.facts.symbol = "€";
    fake.facts.locale = "de_DE";

    bool looked = false;
    controls.at_wait.push_back([&] {
        looked = true;
        EXPECT_TRUE(real.window_open(AnalyticsWindow));
        EXPECT_EQ(window_title(real, AnalyticsWindow), "Tessaroll Analytics");
        // The frame, like the geometries checked below, is exact, so any change of layout shows up
        // here.
        const Rect frame = window_frame(real, AnalyticsWindow);
        EXPECT_EQ(frame.width, 600);
        EXPECT_EQ(frame.height, 446);
        // While the analytics window is open it is modal, so the main window must stay disabled
        // until Close.
        EXPECT_FALSE(window_enabled(real, main_window));

        EXPECT_EQ(
            control_ids(real, AnalyticsWindow),
            (std::vector<int>{AnalyticsTabs, CategoryTable, LicenseTypeTable, AppTypeTable, PlatformTable,
                              ArchitectureTable, CostTable, TotalCostLabel, AnalyticsCloseButton}));
        EXPECT_EQ(geometry(real, AnalyticsTabs), (Rect{10, 10, 580, 406}));
        EXPECT_EQ(geometry(real, CategoryTable), (Rect{20, 10, 520, 336}));
        EXPECT_EQ(items(CategoryTable), (std::vector<std::string>{"Business\n2\n66.7%", "Games\n1\n33.3%"}));
        EXPECT_EQ(items(LicenseTypeTable).size(), 3u); // grouping keeps letter case apart
        EXPECT_EQ(items(AppTypeTable), (std::vector<std::string>{"Desktop App\n2\n66.7%", "Font\n1\n33.3%"}));
        EXPECT_EQ(items(PlatformTable), (std::vector<std::string>{"Linux\n2\n66.7%", "macOS\n1\n33.3%"}));
        EXPECT_EQ(items(ArchitectureTable).size(), 3u);
        EXPECT_EQ(items(CostTable), (std::vector<std::string>{"Lifetime\n1\n€0", "Subscription\n2\n€1.120"}));
        EXPECT_EQ(real.text(TotalCostLabel), "Total Cost of Licenses is €1.120");
        EXPECT_EQ(geometry(real, TotalCostLabel), (Rect{30, 418, 300, 24}));
        EXPECT_EQ(geometry(real, AnalyticsCloseButton), (Rect{500, 414, 80, 25}));
        EXPECT_EQ(real.text(AnalyticsCloseButton), "Close");

        // Everything else the user does meanwhile is swallowed; Return presses Close.
        real.post_event({EventKind::menu, -4, EventSub::plain, main_window});
        real.post_event({EventKind::custom, 69616, EventSub::plain, 0});
        user_click(real, main_control);
        user_choose(real, CategoryTable, 1);
        user_key(real, AnalyticsWindow, "Return");
    });
    // Returns only after the analytics window has closed, so everything checked below describes
    // the state after closing.
    show_analytics(over(db.path));

    EXPECT_TRUE(looked);
    EXPECT_FALSE(real.window_open(AnalyticsWindow));
    // The tables go away with the window, so a second showing starts from fresh controls.
    EXPECT_FALSE(real.exists(CategoryTable));
    EXPECT_TRUE(window_enabled(real, main_window));
    Event left;
    EXPECT_FALSE(poll_event(real, left)) << "event " << left.id << " was not discarded";
}

// Neither cost is positive (0 and -3), so no total line is made. Type names are shown with a
// capital first letter and the rest in lower case (GPL becomes Gpl). With no currency facts set,
// the symbol is $.
TEST_F(ReportWindows, AnalyticsWithoutCostsHasNoTotalLine) {
    db.run("INSERT INTO licenses (app_name, type, cost) VALUES ('a', 'GPL', 0), ('b', 'MIT', -3)");
    controls.at_wait.push_back([&] {
        EXPECT_FALSE(real.exists(TotalCostLabel));
        EXPECT_EQ(items(CostTable), (std::vector<std::string>{"Gpl\n1\n$0", "Mit\n1\n$-3"}));
        user_click(real, AnalyticsCloseButton);
    });
    show_analytics(over(db.path));
    EXPECT_FALSE(real.window_open(AnalyticsWindow));
}

// A missing file and a query that fails both end in a stop message rather than an empty window.
// The messages come in call order, and the main window is enabled again afterwards.
TEST_F(ReportWindows, AnalyticsOverAnUnreadableDatabaseIsToldNotShownEmpty) {
    show_analytics(over(db.dir.file("absent.db")));
    EXPECT_FALSE(real.window_open(AnalyticsWindow));
    // A register without a column a tab groups by: its query fails.
    db.run("ALTER TABLE licenses DROP COLUMN architecture");
    show_analytics(over(db.path));
    EXPECT_FALSE(real.window_open(AnalyticsWindow));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<testing::ShownMessage>{unread("No such file or directory"),
                                                  unread("no such column: architecture")}));
    EXPECT_TRUE(window_enabled(real, main_window));
}

// Of the four rows only Viewer and Editor are listed. Today's date is not yet expired, and the row
// dated 2024-1-5 does not appear. The list is ordered oldest date first, an empty vendor reads
// Unknown, and a non-empty version is added in parentheses.
TEST_F(ReportWindows, ExpiredListOpensReusesCopiesAndCloses) {
    db.run("INSERT INTO licenses (app_name, version, vendor, expiry_date) VALUES "
           "('Editor', '2.1', 'Acme', DATE('now', '-1 day')), ('Viewer', '', '', '2001-02-03'), "
           "('Today', '', 'Acme', DATE('now')), ('Unpadded', '', 'Acme', '2024-1-5')");
    show_expired_licenses(over(db.path));

    ASSERT_TRUE(real.window_open(ExpiredLicensesWindow));
    EXPECT_EQ(window_title(real, ExpiredLicensesWindow), "Your Expired Licenses");
    EXPECT_EQ(window_frame(real, ExpiredLicensesWindow).width, 600);
    EXPECT_EQ(window_frame(real, ExpiredLicensesWindow).height, 400);
    EXPECT_EQ(control_ids(real, ExpiredLicensesWindow),
              (std::vector<int>{ExpiredList, ExpiredHintLabel, ExpiredCloseButton}));
    EXPECT_EQ(geometry(real, ExpiredList), (Rect{10, 10, 580, 340}));
    EXPECT_EQ(geometry(real, ExpiredHintLabel), (Rect{20, 368, 300, 24}));
    EXPECT_EQ(real.text(ExpiredHintLabel), "Click on a row to copy its name to the Clipboard");
    EXPECT_EQ(geometry(real, ExpiredCloseButton), (Rect{490, 364, 80, 25}));
    // The expected date is taken from SQLite itself, so the comparison uses the same notion of
    // 'now' as the query under test.
    const std::string yesterday = db.value("SELECT DATE('now', '-1 day')");
    const std::vector<std::string> expected = {"Viewer\nUnknown\n2001-02-03",
                                               "Editor (2.1)\nAcme\n" + yesterday};
    EXPECT_EQ(items(ExpiredList), expected);
    EXPECT_FALSE(window_enabled(real, main_window));
    // Opening the list plays one sound and brings the application to the front once, without any
    // message.
    EXPECT_EQ(fake.services.sounds, std::vector<int>{22});
    EXPECT_EQ(fake.services.brought_to_front, 1);
    EXPECT_TRUE(fake.messages.shown.empty());

    // Asked again while open: the same window, each licence once, no second sound.
    show_expired_licenses(over(db.path, true));
    EXPECT_EQ(items(ExpiredList), expected);
    EXPECT_EQ(fake.services.sounds.size(), 1u);

    // Copying with no row selected leaves the clipboard empty.
    copy_expired_row(ui);
    EXPECT_EQ(fake.services.clipboard, "");
    // Choosing a row posts a control event for the list. Copying then takes the row's name column,
    // including the version suffix.
    user_choose(real, ExpiredList, 1);
    Event event;
    ASSERT_TRUE(poll_event(real, event));
    EXPECT_EQ(event.kind, EventKind::control);
    EXPECT_EQ(event.id, ExpiredList);
    copy_expired_row(ui);
    EXPECT_EQ(fake.services.clipboard, "Editor (2.1)");
    user_choose(real, ExpiredList, 0);
    copy_expired_row(ui);
    EXPECT_EQ(fake.services.clipboard, "Viewer");
    while (poll_event(real, event)) {
    }

    // Return is turned into a click on Close, posted as an event. Nothing here dispatches it, so
    // close_expired_window is called directly, as the command for that event would do.
    user_key(real, ExpiredLicensesWindow, "Return");
    ASSERT_TRUE(poll_event(real, event));
    EXPECT_EQ(event.kind, EventKind::control);
    EXPECT_EQ(event.id, ExpiredCloseButton);
    close_expired_window(ui);
    EXPECT_FALSE(real.window_open(ExpiredLicensesWindow));
    EXPECT_TRUE(window_enabled(real, main_window));
}

// Neither row is expired, Today included. Without a request nothing is shown at all, not even a
// message. On request the user is told, with the application icon, and the application is brought
// to the front, but no sound is played.
TEST_F(ReportWindows, NoExpiredLicensesIsReportedOnlyOnRequest) {
    db.run("INSERT INTO licenses (app_name, expiry_date) VALUES ('Fresh', '2038-01-01'), ('Today', "
           "DATE('now'))");
    show_expired_licenses(over(db.path));
    EXPECT_FALSE(real.window_open(ExpiredLicensesWindow));
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(fake.services.brought_to_front, 0);

    show_expired_licenses(over(db.path, true));
    EXPECT_FALSE(real.window_open(ExpiredLicensesWindow));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(
        fake.messages.shown[0],
        (testing::ShownMessage{"No Expired Licenses!",
                               "There are no licenses found with an expiration date.\n", IconKind::app}));
    EXPECT_EQ(fake.services.brought_to_front, 1);
    EXPECT_TRUE(fake.services.sounds.empty());
    EXPECT_TRUE(window_enabled(real, main_window));
}

// Renaming the column makes the expired query fail. The start-up call stays silent even so, while
// both requested calls report their own error and are never shown as "no expired licenses".
TEST_F(ReportWindows, AnUnreadableDatabaseIsToldOnRequestNeverAsNoExpiredLicenses) {
    db.run("ALTER TABLE licenses RENAME COLUMN expiry_date TO expires");
    show_expired_licenses(over(db.path)); // at start-up: silent
    show_expired_licenses(over(db.dir.file("absent.db"), true));
    show_expired_licenses(over(db.path, true));
    EXPECT_FALSE(real.window_open(ExpiredLicensesWindow));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<testing::ShownMessage>{unread("No such file or directory"),
                                                  unread("no such column: expiry_date")}));
    EXPECT_TRUE(fake.services.sounds.empty());
}

// Today (0 days left) and Later (12 days left) fall within the default window. Gone has already
// expired, and Far, at 40 days, is beyond the 30 days the next test's message names. The rows are
// ordered soonest first, and the last column is the number of days left.
TEST_F(ReportWindows, ExpiringSoonListsDaysLeftCopiesAndCloses) {
    db.run("INSERT INTO licenses (app_name, version, vendor, expiry_date) VALUES "
           "('Later', '', 'Acme', DATE('now', '+12 days')), ('Today', '3', '', DATE('now')), "
           "('Gone', '', 'Acme', DATE('now', '-1 day')), ('Far', '', 'Acme', DATE('now', '+40 days'))");
    show_expiring_licenses(over(db.path));

    ASSERT_TRUE(real.window_open(ExpiringLicensesWindow));
    EXPECT_EQ(window_title(real, ExpiringLicensesWindow), "Your Licenses Expiring Soon");
    EXPECT_EQ(window_frame(real, ExpiringLicensesWindow).width, 600);
    EXPECT_EQ(window_frame(real, ExpiringLicensesWindow).height, 400);
    EXPECT_EQ(control_ids(real, ExpiringLicensesWindow),
              (std::vector<int>{ExpiringList, ExpiringHintLabel, ExpiringCloseButton}));
    const std::vector<std::string> expected = {
        "Today (3)\nUnknown\n" + db.value("SELECT DATE('now')") + "\n0",
        "Later\nAcme\n" + db.value("SELECT DATE('now', '+12 days')") + "\n12"};
    EXPECT_EQ(items(ExpiringList), expected);
    EXPECT_FALSE(window_enabled(real, main_window));
    EXPECT_EQ(fake.services.sounds, std::vector<int>{22});

    // A shorter warning, asked for again while the window is open: the same window, fewer rows.
    fake.settings.values[expiry_warning_days_key] = 5;
    show_expiring_licenses(over(db.path));
    EXPECT_EQ(items(ExpiringList), std::vector<std::string>{expected[0]});
    EXPECT_EQ(fake.services.sounds.size(), 1u);

    user_choose(real, ExpiringList, 0);
    copy_expiring_row(ui);
    EXPECT_EQ(fake.services.clipboard, "Today (3)");
    Event event;
    while (poll_event(real, event)) {
    }
    // Return again arrives as a Close click, which close_expiring_window then handles.
    user_key(real, ExpiringLicensesWindow, "Return");
    ASSERT_TRUE(poll_event(real, event));
    EXPECT_EQ(event.id, ExpiringCloseButton);
    close_expiring_window(ui);
    EXPECT_FALSE(real.window_open(ExpiringLicensesWindow));
    EXPECT_TRUE(window_enabled(real, main_window));
    EXPECT_TRUE(fake.messages.shown.empty());
}

// Three separate outcomes in turn. With the default 30 days nothing qualifies (40 days, and a 2038
// date). A warning of 0 is reported as switched off, naming the preferences file. A missing file
// is reported as unreadable. None of them sends a notification.
TEST_F(ReportWindows, NoneExpiringSoonTheWarningOffAndAnUnreadableRegisterAreTold) {
    db.run("INSERT INTO licenses (app_name, expiry_date) VALUES ('Far', DATE('now', '+40 days')), "
           "('Never', '2038-01-01')");
    show_expiring_licenses(over(db.path));
    fake.settings.values[expiry_warning_days_key] = 0;
    show_expiring_licenses(over(db.path));
    fake.settings.values[expiry_warning_days_key] = 1;
    show_expiring_licenses(over(db.dir.file("absent.db")));
    EXPECT_FALSE(real.window_open(ExpiringLicensesWindow));
    EXPECT_EQ(fake.messages.shown,
              (std::vector<testing::ShownMessage>{
                  {"No Licenses Expiring Soon!", "There are no licenses expiring within the next 30 days.\n",
                   IconKind::app},
                  {"No Licenses Expiring Soon!",
                   "The warning before licenses expire is switched off (ExpiryWarningDays is 0 in "
                   "/home/jane/.config/com.ovel.Tessaroll.conf).\n",
                   IconKind::app},
                  unread("No such file or directory")}));
    EXPECT_TRUE(fake.services.notifications.empty());
}

// At start-up the notice waits for the expired window; its click goes through the event queue
// to the same command as the menu item.
TEST_F(ReportWindows, StartupNoticeFollowsTheExpiredWindowAndItsClickOpensTheList) {
    // The expired row plus four rows due in 1 to 4 days. Only the four rows count toward the
    // notice.
    db.run("INSERT INTO licenses (app_name, version, expiry_date) VALUES "
           "('Old', '', '2001-02-03'), ('A', '1', DATE('now', '+1 day')), ('B', '', DATE('now', '+2 days')), "
           "('C', '', DATE('now', '+3 days')), ('D', '', DATE('now', '+4 days'))");
    CommandTable table;
    add_report_commands(ui, table);
    show_expired_licenses(over(db.path));
    ASSERT_TRUE(real.window_open(ExpiredLicensesWindow));
    // While the expired window is open, the notice is held back.
    offer_expiring_notice(ui);
    EXPECT_TRUE(fake.services.notifications.empty());

    // Dispatching Close through the command table closes the expired window and then sends the
    // held notice. The body names the first three licenses and sums up the remaining one as "and 1
    // more".
    dispatch_event(table, {EventKind::control, ExpiredCloseButton, EventSub::plain, ExpiredLicensesWindow});
    ASSERT_EQ(fake.services.notifications.size(), 1u);
    EXPECT_EQ(fake.services.notifications[0].summary, "4 licences expire within 30 days");
    EXPECT_EQ(fake.services.notifications[0].body, "A (1)\nB\nC\nand 1 more");
    EXPECT_FALSE(real.window_open(ExpiringLicensesWindow));

    // Clicking the notice does not open the window itself. It posts the same menu event that
    // ShowExpiringSoon uses, and only dispatching that event opens the list.
    fake.services.notifications[0].on_click();
    Event event;
    ASSERT_TRUE(poll_event(real, event));
    EXPECT_EQ(event.kind, EventKind::menu);
    EXPECT_EQ(event.id, commands::ShowExpiringSoon);
    dispatch_event(table, event);
    EXPECT_TRUE(real.window_open(ExpiringLicensesWindow));
    EXPECT_EQ(items(ExpiringList).size(), 4u);

    // Without an expired window the notice goes at once; switched off, none goes.
    offer_expiring_notice(ui);
    EXPECT_EQ(fake.services.notifications.size(), 2u);
    fake.settings.values[expiry_warning_days_key] = 0;
    offer_expiring_notice(ui);
    EXPECT_EQ(fake.services.notifications.size(), 2u);
}

// Count and days each switch between singular and plural, and the verb follows the count (expires
// or expire).
TEST(ExpiringNotice, SummaryCountsLicencesAndDays) {
    EXPECT_EQ(expiring_notice_summary(1, 1), "1 licence expires within 1 day");
    EXPECT_EQ(expiring_notice_summary(2, 30), "2 licences expire within 30 days");
    EXPECT_EQ(expiring_notice_body({{.app_name = "Solo", .version = "2"}}), "Solo (2)");
}

} // namespace
} // namespace tessaroll
