// Start-up in its fixed order, its refusals, and the way out.

#include "app/startup.h"

#include "app/background_update_check.h"
#include "app/update_check.h"
#include "build_config.h"
#include "loopback_server.h"
#include "offscreen_app.h"
#include "platform/qt/qt_application.h"
#include "ui/menus.h"
#include "ui_fixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace tessaroll::testing {
namespace {

// A display without panels.
Display whole(Rect frame) {
    // frame and available are the same rectangle, so no panel takes any space.
    return {frame, frame};
}

// The displays meet at x = 1920. Edges count as inside, so (1920, 500) could belong to either
// display and goes to the later one, while (1919, 1080) on the first display's bottom edge stays
// with it. Points outside every display, such as (5000, 5000) or (-1, 0), fall back to display 0,
// and an empty list gives -1.
TEST(DesktopUnderPointer, LaterDisplayWinsOnSharedEdges) {
    const std::vector<Display> two = {whole({0, 0, 1920, 1080}), whole({1920, 0, 1280, 800})};
    struct Case {
        Point pointer;
        int display;
    };
    for (const Case& c :
         {Case{{100, 100}, 0}, Case{{2000, 10}, 1}, Case{{1920, 500}, 1}, Case{{3200, 800}, 1},
          Case{{1919, 1080}, 0}, Case{{5000, 5000}, 0}, Case{{-1, 0}, 0}})
        EXPECT_EQ(desktop_under_pointer(two, c.pointer), c.display) << c.pointer.x << "," << c.pointer.y;
    EXPECT_EQ(desktop_under_pointer({}, {0, 0}), -1);
}

// The needed size must fit in the available area of the display under the pointer, an exact fit
// included. One pixel short in either direction refuses. In the last case the frame is 800 high
// but the panel leaves 752, which is below 760.
TEST(DesktopUnderPointer, TheAvailableAreaUnderThePointerMustHoldTheWindow) {
    const Size needed{880, 760};
    struct Case {
        Display display;
        bool enough;
    };
    for (const Case& c : {Case{whole({0, 0, 880, 760}), true}, Case{whole({0, 0, 879, 760}), false},
                          Case{whole({0, 0, 880, 759}), false},
                          // 1440 x 900 with a top panel; a 2560 x 1600 laptop at 200 % with one.
                          Case{{{0, 0, 1440, 900}, {0, 32, 1440, 868}}, true},
                          Case{{{0, 0, 1280, 800}, {0, 32, 1280, 768}}, true},
                          // Panels take what the frame alone would leave.
                          Case{{{0, 0, 1024, 800}, {0, 48, 1024, 752}}, false}})
        EXPECT_EQ(screen_large_enough({c.display}, {1, 1}, needed), c.enough)
            << c.display.available.width << "x" << c.display.available.height;
    // A small display under the pointer refuses even beside a large one.
    const std::vector<Display> mixed = {whole({0, 0, 2560, 1440}), whole({2560, 0, 800, 600})};
    // The pointer picks the 800 x 600 display, so the large one beside it does not help.
    EXPECT_FALSE(screen_large_enough(mixed, {3000, 10}, needed));
    EXPECT_TRUE(screen_large_enough(mixed, {10, 10}, needed));
    EXPECT_FALSE(screen_large_enough({}, {0, 0}, needed));
}

// The database file is deleted first, so every start-up here begins without one.
class StartUp : public UiTest {
  protected:
    StartUp() { std::filesystem::remove(state.database_path); }
    // Rows that leave free pages behind once deleted.
    void fill_and_empty(int rows) {
        sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) +
            ") INSERT INTO licenses (app_name, notes) SELECT 'App ' || i, printf('%.4000c', 'n') FROM n");
        sql("DELETE FROM licenses");
    }
    const std::vector<Display> big{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
};

// available is one pixel shorter than the main window's outer size. Start-up must stop before it
// creates the database, syncs the preferences, checks for updates or opens any window, and the
// refusal names the needed size.
TEST_F(StartUp, SmallScreenRefusesBeforeTouchingAnything) {
    bool checked_for_update = false;
    const Size needed = controls.outer_size(860, 700, true);
    const Rect one_short{0, 0, needed.width, needed.height - 1};
    const auto outcome =
        start_up(ui, {{{0, 0, 1280, 1024}, one_short}}, {10, 10}, [&] { checked_for_update = true; });
    EXPECT_EQ(outcome, StartupOutcome::screen_too_small);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(
        fake.messages.shown[0],
        (ShownMessage{"Error!",
                      "Sorry, the minimum screen resolution must be greater than " +
                          std::to_string(needed.width) + " pixels wide and " + std::to_string(needed.height) +
                          " pixels high to run this program.\n\rThe program will now quit.\n",
                      IconKind::stop}));
    EXPECT_EQ(fake.services.brought_to_front, 1);
    EXPECT_FALSE(std::filesystem::exists(state.database_path));
    EXPECT_EQ(fake.settings.syncs, 0);
    EXPECT_FALSE(checked_for_update);
    EXPECT_FALSE(controls.window_open(window_ids::MainWindow));
}

TEST_F(StartUp, CommonLaptopScreensStart) {
    // 1440 x 900, and 2560 x 1600 at 200 %, each with a panel at the top.
    for (const Display& laptop :
         {Display{{0, 0, 1440, 900}, {0, 32, 1440, 868}}, Display{{0, 0, 1280, 800}, {0, 32, 1280, 768}}}) {
        // Each pass closes the main window, so that the next start_up can open it again.
        EXPECT_EQ(start_up(ui, {laptop}, {10, 10}, {}), StartupOutcome::ready) << laptop.frame.width;
        EXPECT_TRUE(fake.messages.shown.empty());
        controls.close_window(window_ids::MainWindow);
    }
}

TEST_F(StartUp, RunsItsStepsInOrder) {
    bool checked_for_update = false;
    // The callback stands for the update check and runs in the middle of start-up. The checks
    // inside it prove the order: the table and its index already exist, the preferences file
    // exists, and the main window does not yet.
    const auto outcome = start_up(ui, big, {5, 5}, [&] {
        // The database and the preferences are ready; no window exists yet.
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('licenses', 'idx_app_vendor_ver')"), 2);
        EXPECT_TRUE(fake.settings.file_exists);
        EXPECT_FALSE(controls.window_open(window_ids::MainWindow));
        checked_for_update = true;
    });
    EXPECT_EQ(outcome, StartupOutcome::ready);
    EXPECT_TRUE(checked_for_update);
    EXPECT_TRUE(fake.messages.shown.empty());
    // On a first run TouchID is written as 0 and the flag stays off.
    EXPECT_EQ(fake.settings.values.at("TouchID"), 0); // first run
    EXPECT_FALSE(state.touch_id);
    EXPECT_TRUE(controls.window_open(window_ids::MainWindow));
    EXPECT_EQ(menu_titles(controls).size(), 3u);
}

TEST_F(StartUp, StoredPreferenceIsReadAndADamagedDatabaseIsReported) {
    fake.settings.file_exists = true;
    fake.settings.values["TouchID"] = 1;
    // 4096 bytes of 'x' is not a database. The damage is reported once, start-up still ends ready,
    // and the stored TouchID of 1 is read without the preferences being rewritten.
    write_file(state.database_path, std::string(4096, 'x'));
    const auto outcome = start_up(ui, big, {5, 5}, {});
    EXPECT_EQ(outcome, StartupOutcome::ready);
    EXPECT_TRUE(state.touch_id);
    EXPECT_EQ(fake.settings.syncs, 0);
    ASSERT_EQ(fake.messages.shown.size(), 1u); // reported, and start-up went on
    EXPECT_TRUE(controls.window_open(window_ids::MainWindow));
}

TEST_F(StartUp, ARegisterThatCannotBeMadeIsToldAndStartUpGoesOn) {
    // A plain file stands where the database's folder should be, so creating the folder fails with
    // "Not a directory". That failure is reported, and start-up still opens the window.
    write_file(dir.file("data"), "a file where the data folder should be");
    state.database_path = dir.file("data") + "/tsr_licenses.db";
    EXPECT_EQ(start_up(ui, big, {5, 5}, {}), StartupOutcome::ready);
    EXPECT_EQ(
        fake.messages.shown,
        (std::vector<ShownMessage>{
            {"Error!", "The license database could not be created: Not a directory\n", IconKind::stop}}));
    EXPECT_TRUE(controls.window_open(window_ids::MainWindow));
}

TEST_F(StartUp, ARegisterInAFolderASyncProgramManagesIsToldOnce) {
    // A .stfolder marker beside the database gives one warning that names the marker's path, and
    // start-up goes on.
    write_file(dir.file(".stfolder"), "");
    EXPECT_EQ(start_up(ui, big, {5, 5}, {}), StartupOutcome::ready);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].title, "Warning");
    const std::string& text = fake.messages.shown[0].text;
    EXPECT_TRUE(text.starts_with("The license database lies in a folder that Syncthing (" +
                                 dir.file(".stfolder") + ") keeps in sync.\n"))
        << text;
    EXPECT_NE(text.find("can corrupt it"), std::string::npos);
    EXPECT_TRUE(controls.window_open(window_ids::MainWindow));
}

TEST_F(StartUp, APreferencesFileThatCannotBeWrittenIsToldAndTheGateStaysOff) {
    // When saving the preference fails, the user is told, and the TouchID flag stays off.
    fake.settings.writable = false;
    EXPECT_EQ(start_up(ui, big, {5, 5}, {}), StartupOutcome::ready);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].text,
              "The preference could not be saved in /home/jane/.config/com.ovel.Tessaroll.conf\n");
    EXPECT_FALSE(state.touch_id);
}

// Shut-down clears the copied secret exactly once, compacts the database so no free pages remain,
// and closes the main window.
TEST_F(StartUp, ShutdownClearsACopiedKeyAndCompactsTheDatabase) {
    ASSERT_EQ(start_up(ui, big, {5, 5}, {}), StartupOutcome::ready);
    fill_and_empty(200);
    ASSERT_GT(count("PRAGMA freelist_count"), 0);
    EXPECT_EQ(fake.services.secret_clears, 0);
    shut_down(ui);
    EXPECT_EQ(fake.services.secret_clears, 1);
    EXPECT_EQ(count("PRAGMA freelist_count"), 0);
    EXPECT_FALSE(controls.window_open(window_ids::MainWindow));
}

TEST_F(StartUp, ShutdownWithoutADatabaseStillCloses) {
    ASSERT_EQ(start_up(ui, big, {5, 5}, {}), StartupOutcome::ready);
    // With the database removed, shut-down still closes the window and does not create the file
    // again.
    std::filesystem::remove(state.database_path);
    shut_down(ui);
    EXPECT_FALSE(std::filesystem::exists(state.database_path)); // never created by the exit
    EXPECT_FALSE(controls.window_open(window_ids::MainWindow));
}

TEST_F(StartUp, SigtermBecomesQuitAndTheExitCompacts) {
    ASSERT_EQ(start_up(ui, big, {5, 5}, {}), StartupOutcome::ready);
    fill_and_empty(100);
    // Quit requests are routed to the Quit command, so SIGTERM ends the event loop like the menu
    // item, and the normal shut-down then compacts.
    offscreen_application().route_quit_requests(controls, commands::Quit);
    CommandTable table = main_window_commands(ui);
    std::raise(SIGTERM);
    run_event_loop(ui, table); // returns only for Quit
    shut_down(ui);
    EXPECT_EQ(count("PRAGMA freelist_count"), 0);
}

// A build without the update check offers no "Check for Updates" and sends no request, neither at
// start-up nor for the command; with it, both ask the server.
class UpdateCheckSetting : public StartUp, public ::testing::WithParamInterface<bool> {
  protected:
    // The server answers with the running version, so every check finds the version current.
    // no_proxy keeps the loopback request direct, and the URL variable points the check at this
    // server.
    UpdateCheckSetting() {
        server.answer_ok("/version.txt", "Tessaroll " + std::string(app_version) + "\n");
        ::setenv("no_proxy", "*", 1);
        ::setenv("TESSAROLL_VERSION_URL", server.url("/version.txt").c_str(), 1);
    }
    ~UpdateCheckSetting() override { ::unsetenv("TESSAROLL_VERSION_URL"); }
    LoopbackServer server;
};

// Runs once with the check on and once with it off. The callback posts the arrival event, so
// results come back through the event queue.
TEST_P(UpdateCheckSetting, DecidesTheMenuItemAndEveryRequest) {
    const bool enabled = GetParam();
    state.update_check = enabled;
    UpdateState update;
    UpdateChecks checks(
        [this] {
            controls.post_event(
                {EventKind::custom, version_file_arrived_event, EventSub::plain, window_ids::MainWindow});
        },
        update);
    // Start-up's update callback starts the silent check.
    ASSERT_EQ(start_up(ui, big, {5, 5}, [&checks] { checks.start(false); }), StartupOutcome::ready);
    // The silent check answers on its own time, as an event, once its file has arrived.
    const auto arrival = [this] {
        return wait_for(controls, [](const Event& e) { return e.id == version_file_arrived_event; });
    };
    // Only the enabled run waits for the arrival; the disabled run must never get one.
    if (enabled) {
        arrival();
        EXPECT_EQ(checks.evaluate_arrived(), 0) << "the silent check tells nothing when up to date";
    }
    EXPECT_EQ(checks.started(), enabled);
    const std::vector<MenuEntry> items = menu_entries(controls, menus::Housekeeping);
    EXPECT_EQ(std::any_of(items.begin(), items.end(),
                          [](const MenuEntry& e) { return e.command == commands::CheckForUpdates; }),
              enabled);
    // In both cases the Housekeeping menu does not end in a separator.
    EXPECT_FALSE(items.back().separator);

    // The arrival handler turns whatever the evaluation asks for into a posted event. A result of
    // 0 posts nothing.
    CommandTable table = main_window_commands(ui);
    add_shell_commands(ui, table, update, [&checks] { checks.start(true); });
    table.custom[version_file_arrived_event] = [&](const Event&) {
        if (const int event = checks.evaluate_arrived())
            controls.post_event({EventKind::custom, event, EventSub::plain, window_ids::MainWindow});
    };
    fake.messages.alert_answers = {1};
    controls.post_event(
        {EventKind::menu, commands::CheckForUpdates, EventSub::plain, window_ids::MainWindow});
    serve(table);
    // The menu's check answers later too, beside the window, and then says the version is current.
    while (enabled && fake.messages.shown.empty())
        dispatch_event(table, controls.wait_event());
    // When enabled there are two requests, one from the silent start-up check and one from the
    // menu command. When disabled there are none.
    EXPECT_EQ(server.requests().size(), enabled ? 2u : 0u);
    EXPECT_EQ(fake.messages.shown.size(), enabled ? 1u : 0u); // "You have the latest version"
}

// Instantiates the suite for false and true.
INSTANTIATE_TEST_SUITE_P(OnAndOff, UpdateCheckSetting, ::testing::Bool());

} // namespace
} // namespace tessaroll::testing
