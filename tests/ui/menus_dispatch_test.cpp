// The menu bar, its enabling, and the dispatch of the loop's events.

#include "ui/dispatch.h"

#include "ui/license_list.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui_fixture.h"

namespace tessaroll::testing {
namespace {

// Tests the menu bar and the dispatch of loop events: build_menus adds the application, File and
// Housekeeping menus to a built main window, items needing rows are enabled from what the licence
// list currently shows, and dispatch_event finds an event's handler in the CommandTable and
// reports whether the loop goes on or quits. texts flattens a menu into strings of command number
// and title, with - for separators, so a whole menu compares in one check. The DeleteAll fixture
// drives the delete-all command through the fake's scripted yes/no answers and authentication
// results, then checks the messages, sounds and table contents.
std::vector<std::string> texts(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> result;
    for (const MenuEntry& e : entries)
        result.push_back(e.separator ? "-" : std::to_string(e.command) + " " + e.text);
    return result;
}

// Builds the window and then its menus; enabled reads an item's state straight from the built
// menus.
class Menus : public UiTest {
  protected:
    void build() {
        ASSERT_TRUE(build_main_window(ui));
        build_menus(ui);
    }
    void serve_with_menus() {
        CommandTable table = main_window_commands(ui);
        serve(table);
    }
    // Only File and Housekeeping are searched; a command in neither adds a test failure and counts
    // as disabled.
    bool enabled(int command) const {
        for (int menu : {menus::File, menus::Housekeeping})
            for (const MenuEntry& e : menu_entries(controls, menu))
                if (e.command == command)
                    return e.enabled;
        ADD_FAILURE() << "no item " << command;
        return false;
    }
};

TEST_F(Menus, BarWithItemsKeysAndTheTouchIdItem) {
    // With touch_id on before the build, the Touch ID item is created checked.
    state.touch_id = true;
    build();
    EXPECT_EQ(menu_titles(controls), (std::vector<std::string>{"Tessaroll", "File", "Housekeeping"}));
    // The application menu's commands are negative numbers, so their strings begin with a minus; a
    // tab separates a title from its shortcut key.
    EXPECT_EQ(texts(menu_entries(controls, menus::Application)),
              (std::vector<std::string>{"-3 About Tessaroll", "-", "-4 Quit Tessaroll\tCtrl+Q"}));
    EXPECT_EQ(texts(menu_entries(controls, menus::File)),
              (std::vector<std::string>{
                  "101 Import from a Pellon App Scan CSV...", "113 Import Tessaroll CSV or JSON...", "-",
                  "104 Export Licenses as a CSV...", "105 Export Licenses as JSON...", "-",
                  "106 Export the License Database...", "114 Restore from Backup...",
                  "117 Merge Another Copy...", "121 Merge Conflicts...", "125 Sync Folder...", "-",
                  "110 Delete all Licenses from the Database..."}));
    EXPECT_EQ(texts(menu_entries(controls, menus::Housekeeping)),
              (std::vector<std::string>{
                  "108 Use Touch ID to access sensitive data", "-", "107 Show License Analytics...\tCtrl+I",
                  "109 Show Expired Licenses...\tCtrl+E", "112 Show Licenses Expiring Soon...\tShift+Ctrl+E",
                  "-", "103 Read the Tessaroll User Guide\tCtrl+G", "-", "111 Check for Updates", "-",
                  "115 Renew License...", "116 Show Spending...", "122 Currencies..."}));
    EXPECT_TRUE(menu_entries(controls, menus::Housekeeping).front().checked);
}

TEST_F(Menus, NoTouchIdItemWithoutBiometrics) {
    // With biometrics unavailable, the Touch ID item and the separator after it are both left out,
    // so Housekeeping opens with the analytics item.
    fake.auth.is_available = false;
    build();
    const auto entries = menu_entries(controls, menus::Housekeeping);
    EXPECT_EQ(entries.front().command, commands::ShowAnalytics);
}

TEST_F(Menus, ItemsNeedingRowsFollowTheShownList) {
    sql("INSERT INTO licenses (app_name) VALUES ('Photoshop')");
    build();
    // These seven commands (the three exports, analytics, expired, expiring soon and delete all)
    // need at least one shown row.
    for (int command : {104, 105, 106, 107, 109, 110, 112})
        EXPECT_TRUE(enabled(command)) << command;

    // Typing and clearing refresh the list outside the loop: the items follow at once.
    user_type(controls, ids::SearchField, "nothing matches");
    for (int command : {104, 105, 106, 107, 109, 110, 112})
        EXPECT_FALSE(enabled(command)) << command;
    // Import, user guide, update check and restore stay enabled whatever the list shows.
    for (int command : {101, 103, 111, 113, 114})
        EXPECT_TRUE(enabled(command)) << command;

    user_clear(controls, ids::SearchField);
    ASSERT_EQ(controls.item_count(ids::LicenseList), 1);
    for (int command : {104, 105, 106, 107, 109, 110, 112})
        EXPECT_TRUE(enabled(command)) << command;

    // A filter that leaves nothing of the search, then the segment that ignores that filter.
    sql("INSERT INTO licenses (app_name, category) VALUES ('Word', 'Business')");
    refresh_all_licenses(ui);
    user_type(controls, ids::SearchField, "Photo");
    // The only row matching Photo has no category, so filtering on Business, the single category,
    // leaves nothing; serve applies the pop-up choice.
    user_choose(controls, ids::CategoryFilterPopup, 1);
    serve_with_menus();
    ASSERT_EQ(controls.item_count(ids::LicenseList), 0);
    for (int command : {104, 105, 106, 107, 109, 110, 112})
        EXPECT_FALSE(enabled(command)) << command;
    // The License segment ignores the category filter and refreshes directly, so the matching row
    // returns and the seven items re-enable without serve.
    user_choose(controls, ids::FilterSegments, 1);
    ASSERT_EQ(controls.item_count(ids::LicenseList), 1);
    for (int command : {104, 105, 106, 107, 109, 110, 112})
        EXPECT_TRUE(enabled(command)) << command;
}

TEST_F(Menus, DisabledOnAnEmptyDatabase) {
    build();
    for (int command : {104, 105, 106, 107, 109, 110, 112})
        EXPECT_FALSE(enabled(command)) << command;
}

using Dispatch = UiTest;

TEST_F(Dispatch, QuitAndTheMainWindowsCloseButtonEndTheLoop) {
    ASSERT_TRUE(build_main_window(ui));
    CommandTable table = main_window_commands(ui);
    // A close event ends the loop only for the main window; a close for another window, an unknown
    // menu command and an unhandled control event all go on.
    EXPECT_EQ(dispatch_event(table, {EventKind::menu, commands::Quit, EventSub::plain, 0}), LoopStep::quit);
    EXPECT_EQ(dispatch_event(table, {EventKind::close, 2, EventSub::plain, window_ids::MainWindow}),
              LoopStep::quit);
    EXPECT_EQ(dispatch_event(table, {EventKind::close, 4, EventSub::plain, 4}), LoopStep::go_on);
    EXPECT_EQ(dispatch_event(table, {EventKind::menu, 999, EventSub::plain, 0}), LoopStep::go_on);
    EXPECT_EQ(dispatch_event(table, {EventKind::control, 312, EventSub::plain, 2}), LoopStep::go_on);

    // serve returns true once the loop was told to quit, whether by the close button or by Ctrl+Q.
    user_close(controls, window_ids::MainWindow);
    EXPECT_TRUE(serve(table));
    // The key is pressed after build_menus, which puts Ctrl+Q on the Quit item.
    build_menus(ui);
    user_key(controls, window_ids::MainWindow, "Ctrl+Q");
    EXPECT_TRUE(serve(table));
}

TEST_F(Dispatch, RunLoopTakesEventsUntilQuit) {
    ASSERT_TRUE(build_main_window(ui));
    build_menus(ui);
    CommandTable table = main_window_commands(ui);
    std::vector<int> handled;
    // Custom and menu handlers are keyed by event id, so these entries record each call they
    // receive.
    table.custom[69616] = [&](const Event& e) { handled.push_back(e.id); };
    table.menu[commands::AboutBox] = [&](const Event& e) { handled.push_back(e.id); };
    controls.post_event({EventKind::custom, 69616, EventSub::plain, 0});
    controls.post_event({EventKind::menu, commands::About, EventSub::plain, 0}); // queues the About box (0)
    controls.post_event({EventKind::custom, 69617, EventSub::plain, 0});         // no handler: ignored
    controls.post_event({EventKind::menu, commands::Quit, EventSub::plain, 0});
    controls.post_event({EventKind::custom, 69616, EventSub::plain, 0}); // after Quit: never taken
    run_event_loop(ui, table);
    // Only the first custom event ran: the About item queued the box behind the events already
    // posted, 69617 had no handler, and Quit stopped the loop before the rest.
    EXPECT_EQ(handled, (std::vector<int>{69616}));
    // The About box came after Quit in the queue.
    Event next;
    // The queue keeps what the loop never took: the trailing custom event first, then the About
    // box aimed at the main window.
    ASSERT_TRUE(poll_event(controls, next));
    EXPECT_EQ(next.id, 69616);
    ASSERT_TRUE(poll_event(controls, next));
    EXPECT_EQ(next, (Event{EventKind::menu, commands::AboutBox, EventSub::plain, window_ids::MainWindow}));
}

TEST_F(Dispatch, ShortcutsPopoverOpensAndClosesOnTheButton) {
    sql("INSERT INTO licenses (app_name) VALUES ('Photoshop')");
    ASSERT_TRUE(build_main_window(ui));
    CommandTable table = main_window_commands(ui);
    EXPECT_FALSE(controls.exists(ids::ShortcutsPopover));
    user_click(controls, ids::ShortcutsHelpButton);
    serve(table);
    ASSERT_TRUE(controls.exists(ids::ShortcutsPopover));
    EXPECT_TRUE(controls.visible(ids::ShortcutsPopover));
    // The first 31 characters are the heading, 29 letters and spaces, followed by the two
    // line-break characters.
    EXPECT_EQ(controls.text(ids::ShortcutsPopover).substr(0, 31), "Tessaroll Keyboard Shortcuts:\n\r");
    // Clicking another control leaves the popover open; only the help button toggles it.
    user_click(controls, ids::AddLicenseButton);
    serve(table);
    EXPECT_TRUE(controls.visible(ids::ShortcutsPopover));
    user_click(controls, ids::ShortcutsHelpButton);
    serve(table);
    EXPECT_FALSE(controls.visible(ids::ShortcutsPopover));
}

TEST_F(Dispatch, ShortcutListNamesEveryMenuKey) {
    ASSERT_TRUE(build_main_window(ui));
    build_menus(ui);
    CommandTable table = main_window_commands(ui);
    user_click(controls, ids::ShortcutsHelpButton);
    serve(table);
    const std::string shown = controls.text(ids::ShortcutsPopover);
    int keys = 0;
    for (int menu : {menus::Application, menus::File, menus::Housekeeping}) {
        for (const MenuEntry& entry : menu_entries(controls, menu)) {
            const auto tab = entry.text.find('\t');
            if (tab == std::string::npos)
                continue;
            // Each shortcut after a tab must begin a line of the popover and be followed by a
            // dash.
            EXPECT_NE(shown.find("\n" + entry.text.substr(tab + 1) + " - "), std::string::npos) << entry.text;
            ++keys;
        }
    }
    // Quit, analytics, expired, expiring soon and the user guide carry keys, which makes five.
    EXPECT_GE(keys, 5);
}

// Seeds two rows and builds the command table once, so each test posts the command and serves it
// through the same table.
class DeleteAll : public UiTest {
  protected:
    void SetUp() override {
        sql("INSERT INTO licenses (app_name) VALUES ('Photoshop'), ('Word')");
        ASSERT_TRUE(build_main_window(ui));
        table = main_window_commands(ui);
    }
    void choose() {
        controls.post_event({EventKind::menu, commands::DeleteAll, EventSub::plain, 0});
        serve(table);
    }
    CommandTable table;
};

TEST_F(DeleteAll, NoLeavesEverything) {
    // The answer No keeps both rows after one caution-icon confirmation, which plays the notice
    // sound.
    fake.messages.yes_no_answers = {false};
    choose();
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0],
              (ShownMessage{
                  "Confirmation",
                  "Are you sure you want to delete all of your licenses?\n\rNOTE: This cannot be undone!\n\r",
                  IconKind::caution}));
    EXPECT_EQ(fake.services.sounds, std::vector<Sound>{Sound::notice});
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 2);
}

// Yes empties the table and leaves no current record, an empty list, and the empty-state text in
// place of the editor.
TEST_F(DeleteAll, YesEmptiesTheRegisterAndShowsTheEmptyState) {
    fake.messages.yes_no_answers = {true};
    choose();
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 0);
    EXPECT_EQ(state.current_record_id, -1);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 0);
    EXPECT_TRUE(controls.visible(ids::EmptyStateText));
    EXPECT_FALSE(controls.visible(ids::AppNameField));
}

TEST_F(DeleteAll, AFailedDeleteIsReportedAndKeepsTheEditor) {
    // The trigger aborts every delete with its own message, which the error box then quotes after
    // the colon.
    sql("CREATE TRIGGER keep BEFORE DELETE ON licenses BEGIN SELECT RAISE(ABORT, 'rows are kept'); END");
    fake.messages.yes_no_answers = {true};
    choose();
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown[1],
              (ShownMessage{"Error!", "The licenses could not be deleted: rows are kept\n", IconKind::stop}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 2);
    // The first inserted row, id 1, stays current and both rows stay listed.
    EXPECT_EQ(state.current_record_id, 1);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 2);
}

TEST_F(DeleteAll, FailedGateAsksNothing) {
    // With Touch ID on and authentication failing, the confirmation is never asked, one reason is
    // passed to authentication, and both rows remain.
    state.touch_id = true;
    fake.auth.answers = {false};
    choose();
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(fake.auth.reasons.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 2);
}

} // namespace
} // namespace tessaroll::testing
