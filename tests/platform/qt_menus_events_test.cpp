// Menus, keys, windows and the event queue of the control layer.

#include "qt_fixture.h"

#include <QApplication>
#include <QMenu>

#include <thread>

namespace tessaroll::testing {
namespace {

using MenusAndEvents = QtWindowTest;

// Builds the event that a menu command or a window shortcut queues: the command number as id,
// plain, and the fixture's window.
Event menu(int command) {
    return {EventKind::menu, command, EventSub::plain, QtWindowTest::window};
}

TEST_F(MenusAndEvents, MenuItemsKeepOrderSeparatorsAndCheckMarks) {
    controls.add_menu(3, "Housekeeping");
    controls.add_menu_item(3, 108, "Use Touch ID to access sensitive data");
    controls.add_menu_separator(3);
    controls.add_menu_item(3, 107, "Show License Analytics...",
                           KeyChord{Modifiers::command, Key::letter('I')});
    // Check marks and enabled state are set by command number alone, without naming the menu.
    controls.set_menu_item_checked(108, true);
    controls.set_menu_item_enabled(107, false);

    EXPECT_EQ(menu_titles(controls), std::vector<std::string>{"Housekeeping"});
    const auto entries = menu_entries(controls, 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].command, 108);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_TRUE(entries[1].separator);
    // The shortcut is appended after a tab, with the command modifier shown as Ctrl.
    EXPECT_EQ(entries[2].text, "Show License Analytics...\tCtrl+I");
    EXPECT_FALSE(entries[2].enabled);
    EXPECT_TRUE(events().empty()); // setting the check mark is no command

    // Only the user's choice of the item queues its command.
    user_choose_menu_item(controls, 108);
    EXPECT_EQ(events(), std::vector<Event>{menu(108)});
}

TEST_F(MenusAndEvents, EveryMenuAndItemHasItsOwnMnemonicAndF10OpensTheFirstMenu) {
    controls.add_menu(1, "Tessaroll");
    controls.add_menu_item(1, 1, "About Tessaroll");
    controls.add_menu(2, "File");
    controls.add_menu_item(2, 101, "Import from a Pellon App Scan CSV...");
    controls.add_menu_separator(2);
    controls.add_menu_item(2, 104, "Export Licenses as a CSV...");
    controls.add_menu_item(2, 105, "Export Licenses as JSON...");
    controls.add_menu_item(2, 106, "Export the License Database...");
    controls.add_menu_item(2, 107, "Food & Drink", KeyChord{Modifiers::command, Key::letter('I')});
    controls.add_menu(3, "Housekeeping");
    controls.add_menu_item(3, 109, "Show Expired Licenses...",
                           KeyChord{Modifiers::command, Key::letter('E')});

    EXPECT_EQ(menu_titles(controls), (std::vector<std::string>{"Tessaroll", "File", "Housekeeping"}));
    // Each of the three titles has its own mnemonic.
    EXPECT_EQ(menu_title_mnemonics(controls), (std::vector<std::string>{"T", "F", "H"}));
    std::vector<std::string> file;
    // No two items of the File menu share a mnemonic, and the ampersand in Food & Drink is shown
    // as text, not taken as a mnemonic marker.
    for (const MenuEntry& entry : menu_entries(controls, 2)) {
        if (!entry.separator)
            file.push_back(entry.mnemonic + " " + entry.shown);
    }
    EXPECT_EQ(file, (std::vector<std::string>{"I Import from a Pellon App Scan CSV...",
                                              "E Export Licenses as a CSV...", "L Export Licenses as JSON...",
                                              "t Export the License Database...", "F Food & Drink\tCtrl+I"}));

    controls.create(window, {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}});
    user_focus(controls, 1);
    events();
    // F10 opens the first menu, whose title carries the ampersand before its mnemonic T.
    user_key(controls, window, "F10");
    const auto open_menu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    ASSERT_TRUE(open_menu());
    EXPECT_EQ(open_menu()->title().toStdString(), "&Tessaroll");
    // Closing the menu without choosing an item queues nothing.
    open_menu()->close();
    EXPECT_TRUE(events().empty());
}

TEST_F(MenusAndEvents, MenuKeysWorkWhileTheItemIsEnabled) {
    controls.create(window, {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}});
    controls.set_focus(1);
    controls.add_menu(2, "File");
    controls.add_menu_item(2, 109, "Show Expired Licenses...",
                           KeyChord{Modifiers::command, Key::letter('E')});
    controls.add_menu_item(2, -4, "Quit Tessaroll", KeyChord{Modifiers::command, Key::letter('Q')});

    // The command chords arrive as Ctrl keys; both items queue their commands in order, and the
    // focused field receives no text from them.
    user_key(controls, window, "Ctrl+E");
    user_key(controls, window, "Ctrl+Q");
    EXPECT_EQ(events(), (std::vector<Event>{menu(109), menu(-4)}));
    EXPECT_EQ(controls.text(1), ""); // the key never reached the field

    // Once item 109 is disabled its key queues nothing.
    controls.set_menu_item_enabled(109, false);
    user_key(controls, window, "Ctrl+E");
    EXPECT_TRUE(events().empty());

    // Items without a key never catch typing, even text that arrives without a key code.
    controls.add_menu_item(2, 101, "Import from a Pellon App Scan CSV...");
    user_type(controls, 1, "typed");
    EXPECT_EQ(controls.text(1), "typed");
    // Five typed characters give five change events from the field and none from the keyless item.
    EXPECT_EQ(events().size(), 5u);
}

TEST_F(MenusAndEvents, WindowShortcutsTakePrecedenceOverMenuKeys) {
    controls.add_menu(3, "Housekeeping");
    controls.add_menu_item(3, 107, "Show License Analytics...",
                           KeyChord{Modifiers::command, Key::letter('I')});
    const Modifiers shift_command = Modifiers::shift | Modifiers::command;
    // The window shortcut uses the same chord as menu item 107, and the queued command is the
    // window's 604.
    controls.add_window_shortcut(window, {Modifiers::command, Key::letter('I')}, 604);
    controls.add_window_shortcut(window, {shift_command, Key::letter('D')}, 602);
    controls.add_window_shortcut(window, {shift_command, Key::up}, 608);
    controls.add_window_shortcut(window, {shift_command, Key::down}, 609);

    // Ctrl+D is not bound (only Shift+Ctrl+D is), so five keys give four events.
    for (const char* keys : {"Ctrl+I", "Shift+Ctrl+D", "Shift+Ctrl+Up", "Shift+Ctrl+Down", "Ctrl+D"})
        user_key(controls, window, keys);
    EXPECT_EQ(events(), (std::vector<Event>{menu(604), menu(602), menu(608), menu(609)}));
}

TEST_F(MenusAndEvents, ReturnPressesTheDefaultButton) {
    controls.create(window, {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}});
    controls.create(window,
                    {.kind = ControlKind::push_button, .id = 2, .rect = {0, 30, 80, 25}, .text = "Close"});
    // Without a default button, Return queues nothing; once button 2 is the default, Return with
    // focus in the text field presses it.
    user_key(controls, window, "Return");
    EXPECT_TRUE(events().empty());
    controls.set_default_button(window, 2);
    controls.set_focus(1);
    user_key(controls, window, "Return");
    EXPECT_EQ(events(), (std::vector<Event>{control(2, EventSub::plain)}));
}

TEST_F(MenusAndEvents, CloseButtonAsksAndLeavesTheWindowOpen) {
    // The close button only queues a close event, with the window as both id and window; the
    // window stays open until the program closes it.
    user_close(controls, window);
    EXPECT_EQ(events(), (std::vector<Event>{{EventKind::close, window, EventSub::plain, window}}));
    EXPECT_TRUE(controls.window_open(window));
}

TEST_F(MenusAndEvents, EventsPostedFromAnotherThreadWakeTheWait) {
    // post_event runs on another thread while wait_event blocks on this one; the test finishes
    // only if the post wakes the wait.
    std::thread poster([this] { controls.post_event({EventKind::custom, 69616, EventSub::plain, 0}); });
    const Event event = controls.wait_event();
    poster.join();
    EXPECT_EQ(event, (Event{EventKind::custom, 69616, EventSub::plain, 0}));
}

TEST_F(MenusAndEvents, NestedWaitDiscardsEverythingUntilItsEvent) {
    controls.create(window, {.kind = ControlKind::push_button, .id = 1, .rect = {0, 0, 80, 25}});
    controls.create(window, {.kind = ControlKind::push_button, .id = 2, .rect = {0, 30, 80, 25}});
    controls.post_event(menu(-4));
    user_click(controls, 1);
    user_click(controls, 2);
    controls.post_event(menu(109));
    // wait_for drops the queued menu(-4) and the click on 1, returns the click on 2, and leaves
    // what came after it in the queue.
    const Event got =
        wait_for(controls, [](const Event& e) { return e.kind == EventKind::control && e.id == 2; });
    EXPECT_EQ(got, control(2, EventSub::plain));
    EXPECT_EQ(events(), std::vector<Event>{menu(109)}); // what came after stays queued
}

TEST_F(MenusAndEvents, ChildWindowsAreCentredOverTheirParentAndCloseWithIt) {
    constexpr int child = 8;
    ASSERT_TRUE(controls.open_window({.id = child,
                                      .width = 200,
                                      .height = 100,
                                      .title = "Child",
                                      .parent = window,
                                      .close_button = false,
                                      .minimise_button = false,
                                      .floating = true}));
    controls.create(child, {.kind = ControlKind::push_button, .id = 50, .rect = {0, 0, 80, 25}});
    const Rect parent = window_frame(controls, window);
    const Rect frame = window_frame(controls, child);
    EXPECT_EQ(frame.width, 200);
    EXPECT_EQ(frame.height, 100);
    EXPECT_NEAR(frame.x + frame.width / 2, parent.x + parent.width / 2, 2);
    EXPECT_NEAR(frame.y + frame.height / 2, parent.y + parent.height / 2, 30); // the parent has a title bar
    // An id that is already open is refused, whatever size is asked for.
    EXPECT_FALSE(controls.open_window({.id = child, .width = 10, .height = 10}));

    // Closing the parent closes the child and destroys its controls; the fixture's window is
    // reopened so that TearDown still has a window to close.
    controls.close_window(window);
    EXPECT_FALSE(controls.window_open(child));
    EXPECT_FALSE(controls.exists(50));
    ASSERT_TRUE(controls.open_window({.id = window, .width = 400, .height = 300, .title = "Test"}));
}

TEST(QtControlsLifetime, ChildWindowsLeftOpenAreReleasedOnce) {
    QtControls controls;
    // Parent 2 gets two children whose ids are 4 and then 1, all left open for the destructor.
    ASSERT_TRUE(controls.open_window({.id = 2, .width = 200, .height = 100}));
    ASSERT_TRUE(controls.open_window({.id = 4, .width = 100, .height = 50, .parent = 2}));
    ASSERT_TRUE(controls.open_window({.id = 1, .width = 100, .height = 50, .parent = 2}));
    // Destroyed here with all three open; the sanitizer catches a second release.
}

TEST_F(MenusAndEvents, ScreensAndPointerShareOneSpace) {
    const auto screens = controls.screens();
    ASSERT_EQ(screens.size(), 1u);
    // The offscreen platform reports a single screen of 1920 by 1080, all of it available.
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(screens[0].available, (Rect{0, 0, 1920, 1080})); // no panels offscreen
    // Whatever the desktop's frame, a window takes at least its content and its menu bar.
    const Size bare = controls.outer_size(860, 700, false);
    // outer_size of 860 by 700 content, with and without a menu bar: the menu bar adds height, but
    // less than 100.
    const Size with_menus = controls.outer_size(860, 700, true);
    EXPECT_GE(bare.width, 860);
    EXPECT_GE(bare.height, 700);
    EXPECT_GT(with_menus.height, bare.height);
    EXPECT_LT(with_menus.height, 800);
    EXPECT_EQ(window_title(controls, window), "Test");
}

} // namespace
} // namespace tessaroll::testing
