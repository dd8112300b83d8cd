// The report commands as the main window's dispatch runs them, on the real control layer offscreen.

#include "platform/qt/qt_application.h"
#include "platform/qt/qt_controls.h"
#include "qt_driver.h"
#include "ui/main_window_ids.h"
#include "ui/reports/expired_window.h"
#include "ui/reports/report_commands.h"
#include "ui/reports/report_windows.h"

#include "fake_platform.h"
#include "report_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tessaroll {
namespace {

using testing::FakePlatform;
using testing::ReportDatabase;

// Runs the report command handlers on real offscreen controls, with a main window that holds only
// the licence list. Some commands act only when that list has rows.
class ReportCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(controls.open_window({.id = window_ids::MainWindow, .width = 860, .height = 700}));
        controls.create(window_ids::MainWindow,
                        {.kind = ControlKind::list, .id = ids::LicenseList, .rect = {20, 150, 270, 414}});
        state.database_path = db.path;
        // Fills the menu and control handler maps of `table` that the tests call through `run`.
        add_report_commands(ui, table);
    }
    // Closes any report window a test left open, then the main window.
    void TearDown() override {
        controls.close_window(window_ids::AnalyticsWindow);
        controls.close_window(window_ids::ExpiredLicensesWindow);
        controls.close_window(window_ids::MainWindow);
    }

    // Calls the handler registered for `id` with an empty event. The `ASSERT` fails the test when
    // no handler was registered, instead of inserting an empty one through `operator[]`.
    void run(std::map<int, Handler>& handlers, int id) {
        ASSERT_TRUE(handlers.count(id)) << "no handler for " << id;
        handlers[id](Event{});
    }

    QtControls controls;
    FakePlatform fake;
    AppState state;
    ReportDatabase db;
    UiContext ui{controls, fake.platform(), state, {}};
    CommandTable table;
};

TEST_F(ReportCommands, AnalyticsOnlyWhileTheListShowsRows) {
    // The close event is queued before the command runs. If analytics opens, its wait takes this
    // event and closes; if it does not open, the event is still queued afterwards.
    const Event close{EventKind::control, ids::AnalyticsCloseButton, EventSub::plain,
                      window_ids::AnalyticsWindow};
    controls.post_event(close);
    run(table.menu, commands::ShowAnalytics);
    Event pending;
    // With an empty list the command did nothing, so the queued close is still there.
    ASSERT_TRUE(poll_event(controls, pending)) << "analytics opened with an empty list";
    EXPECT_EQ(pending, close);

    controls.add_item(ids::LicenseList, "Editor");
    // Both the menu item and the key command must open analytics once the list has a row.
    for (const int command : {commands::ShowAnalytics, commands::AnalyticsKey}) {
        controls.post_event(close);
        run(table.menu, command);
        // An empty queue means the window opened and consumed the close.
        EXPECT_FALSE(poll_event(controls, pending)) << "command " << command << " did not open the analytics";
        // The main window is enabled again after analytics closes.
        EXPECT_TRUE(window_enabled(controls, window_ids::MainWindow));
    }
}

TEST_F(ReportCommands, ExpiredAtStartUpOnRequestAndClosing) {
    db.run("INSERT INTO licenses (app_name, expiry_date) VALUES ('Old', '2001-02-03')");
    controls.create(window_ids::MainWindow,
                    {.kind = ControlKind::search_field, .id = ids::SearchField, .rect = {20, 20, 270, 26}});
    // The request flag is off, as at start-up, yet the window opens because an expired licence
    // exists.
    show_expired_licenses(ui);
    // Start-up gives the list the focus while the expired window has the main window disabled.
    controls.set_focus(ids::LicenseList);
    EXPECT_FALSE(state.expired_report_requested);
    ASSERT_TRUE(controls.window_open(window_ids::ExpiredLicensesWindow));
    // Row columns are name, vendor (`Unknown` when empty) and expiry.
    EXPECT_EQ(controls.item_text(ids::ExpiredList, 0), "Old\nUnknown\n2001-02-03");

    controls.select_item(ids::ExpiredList, 0);
    // The list's handler copies the selected row's name to the clipboard.
    run(table.control, ids::ExpiredList);
    EXPECT_EQ(fake.services.clipboard, "Old");

    // Closing enables the main window again and gives the focus back to the list, not to the
    // search field.
    run(table.control, ids::ExpiredCloseButton);
    EXPECT_FALSE(controls.window_open(window_ids::ExpiredLicensesWindow));
    EXPECT_TRUE(window_enabled(controls, window_ids::MainWindow));
    EXPECT_TRUE(has_focus(controls, ids::LicenseList));
    EXPECT_FALSE(has_focus(controls, ids::SearchField));

    db.run("DELETE FROM licenses");
    // With no licences and no request, nothing is shown.
    show_expired_licenses(ui);
    EXPECT_TRUE(fake.messages.shown.empty());
    // The key command sets the request flag and so reports that there are no expired licences.
    run(table.menu, commands::ExpiredKey);
    EXPECT_TRUE(state.expired_report_requested);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].title, "No Expired Licenses!");
    // Each request puts up one more box.
    run(table.menu, commands::ShowExpired);
    EXPECT_EQ(fake.messages.shown.size(), 2u);
}

} // namespace
} // namespace tessaroll
