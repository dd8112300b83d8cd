// The control layer's controls: what they hold and the events a user's actions produce.

#include "qt_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeWidget>

#include <string>

namespace tessaroll::testing {
namespace {

using Controls = QtWindowTest;

TEST_F(Controls, TextFieldRefusesCharactersBeyondItsLimit) {
    controls.create(window,
                    {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}, .max_length = 5});
    // Seven characters typed against a limit of 5: only a to e are accepted, and each accepted
    // character queues its own change event.
    user_type(controls, 1, "abcdefg");
    EXPECT_EQ(controls.text(1), "abcde");
    EXPECT_EQ(max_length(controls, 1), 5);
    const auto taken = events();
    ASSERT_EQ(taken.size(), 5u); // one change per accepted key
    EXPECT_EQ(taken.front(), control(1, EventSub::change));

    // Text set by the program queues no event; the next test shows that such text is also not cut
    // to the limit.
    controls.set_text(1, "set by the program");
    EXPECT_TRUE(events().empty());
}

TEST_F(Controls, TheProgramsTextIsShownWholeAndTypingNeverLengthensIt) {
    controls.create(window,
                    {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}, .max_length = 5});
    // The 14-character text is kept whole though the limit is 5, and max_length still reads 5, so
    // the limit only ever refuses typing.
    controls.set_text(1, "14.2.1 (build)");
    EXPECT_EQ(controls.text(1), "14.2.1 (build)");
    EXPECT_EQ(max_length(controls, 1), 5);
    user_type(controls, 1, "x");
    EXPECT_EQ(controls.text(1), "14.2.1 (build)");

    // Shortened by the user, it lets nothing in until it is back within the limit.
    user_focus(controls, 1);
    // End puts the caret after the last character, so Backspace removes the closing parenthesis
    // and leaves 13 characters, still over the limit of 5.
    user_key(controls, window, "End");
    user_key(controls, window, "Backspace");
    EXPECT_EQ(controls.text(1), "14.2.1 (build");
    // At 13 characters the field is still over 5, so the typed x is refused.
    user_type(controls, 1, "x");
    EXPECT_EQ(controls.text(1), "14.2.1 (build");
    // From 3 characters, typing defg fills the field to 5: d and e fit, f and g are refused.
    controls.set_text(1, "abc");
    user_type(controls, 1, "defg");
    EXPECT_EQ(controls.text(1), "abcde");
}

// A title is the program's words, or a user's: a key symbol in it is not taken for a key.
TEST_F(Controls, TitlesAreShownAsTheyAreGiven) {
    controls.create(
        window,
        {.kind = ControlKind::push_button, .id = 1, .rect = {0, 0, 180, 40}, .text = "Keys ⌘N and ⇧↑"});
    EXPECT_EQ(controls.text(1), "Keys ⌘N and ⇧↑");
    // Checks the native QPushButton as well as the layer's own text, so any change to the symbols
    // on their way to Qt would show here; findChild takes the window's one push button.
    auto* shown = static_cast<QWidget*>(native_window(controls, window))->findChild<QPushButton*>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text().toStdString(), "Keys ⌘N and ⇧↑");
}

TEST_F(Controls, AControlShownOverAFrameTakesTheClicks) {
    controls.create(window, {.kind = ControlKind::push_button,
                             .id = 1,
                             .rect = {40, 40, 100, 30},
                             .text = "Guide",
                             .visible = false});
    // The frame is made after the hidden button and wholly covers it (0,0,300,200 contains
    // 40,40,100,30), so showing the button later must still put it above the frame.
    controls.create(window, {.kind = ControlKind::frame, .id = 2, .rect = {0, 0, 300, 200}});
    controls.set_visible(1, true);
    auto* content = static_cast<QMainWindow*>(native_window(controls, window))->centralWidget();
    // Point 90,55 lies inside the button (x 40 to 140, y 40 to 70) and inside the frame; childAt
    // gives the topmost widget there.
    const QWidget* under_pointer = content->childAt(QPoint(90, 55));
    ASSERT_TRUE(under_pointer);
    EXPECT_EQ(under_pointer->metaObject()->className(), std::string("QPushButton"));
}

TEST_F(Controls, LimitCountsUtf16UnitsAndComboHasNone) {
    controls.create(window,
                    {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}, .max_length = 3});
    // Each of ä, ö, ü, ß is one UTF-16 unit but two UTF-8 bytes, so a limit of 3 keeps three
    // characters, not three bytes.
    user_type(controls, 1, "äöüß");
    EXPECT_EQ(controls.text(1), "äöü");

    controls.create(window,
                    {.kind = ControlKind::combo, .id = 2, .rect = {0, 30, 100, 22}, .items = {"Adobe"}});
    // The combo is given no max_length, and all 300 typed characters stay, so no default limit
    // applies to it.
    const std::string long_name(300, 'x');
    user_type(controls, 2, long_name);
    EXPECT_EQ(controls.text(2), long_name);
}

TEST_F(Controls, MaskingSwitchesWithoutChangingTheText) {
    controls.create(window,
                    {.kind = ControlKind::masked_field, .id = 1, .rect = {0, 0, 100, 22}, .max_length = 512});
    // A masked field starts masked; set_masked only switches how the text is shown, and the stored
    // text is the same in both states.
    controls.set_text(1, "SECRET-KEY");
    EXPECT_TRUE(controls.masked(1));
    controls.set_masked(1, false);
    EXPECT_FALSE(controls.masked(1));
    EXPECT_EQ(controls.text(1), "SECRET-KEY");
    controls.set_masked(1, true);
    EXPECT_TRUE(controls.masked(1));
}

TEST_F(Controls, PopupSelectsItsFirstItemAndReportsOnlyUserChoices) {
    controls.create(window,
                    {.kind = ControlKind::popup, .id = 1, .rect = {0, 0, 100, 22}, .items = {"A", "B", "C"}});
    // The popup has its first entry selected on creation, without any select call: index 0 and
    // text A.
    EXPECT_EQ(controls.item_count(1), 3);
    EXPECT_EQ(controls.selected_index(1), 0);
    EXPECT_EQ(controls.text(1), "A");

    // select_item and set_text are the program's changes, so none of them queues an event.
    controls.select_item(1, 2);
    EXPECT_EQ(controls.text(1), "C");
    controls.set_text(1, "B"); // selects the entry with that text
    EXPECT_EQ(controls.selected_index(1), 1);
    // Text that matches no entry leaves the selection where it was, at 1, instead of clearing it.
    controls.set_text(1, "not an entry");
    EXPECT_EQ(controls.selected_index(1), 1);
    EXPECT_TRUE(events().empty());

    // Only the user's choice is reported, as a single change event.
    user_choose(controls, 1, 0);
    EXPECT_EQ(events(), std::vector<Event>{control(1, EventSub::change)});

    // Clearing leaves no selection (-1) and empty text; the first entry added afterwards is
    // selected again, as at creation.
    controls.clear_items(1);
    EXPECT_EQ(controls.item_count(1), 0);
    EXPECT_EQ(controls.selected_index(1), -1);
    EXPECT_EQ(controls.text(1), "");
    controls.add_item(1, "All");
    EXPECT_EQ(controls.selected_index(1), 0);
}

TEST_F(Controls, ComboSuggestionsNeverReplaceItsText) {
    controls.create(window, {.kind = ControlKind::combo, .id = 1, .rect = {0, 0, 100, 22}});
    controls.set_text(1, "Typed");
    // Unlike a popup, adding entries to a combo never selects one, so the typed text stays;
    // clearing the entries leaves it as well.
    controls.add_item(1, "Adobe");
    controls.add_item(1, "Autodesk");
    EXPECT_EQ(controls.text(1), "Typed");
    EXPECT_EQ(controls.item_text(1, 1), "Autodesk");
    controls.clear_items(1);
    EXPECT_EQ(controls.text(1), "Typed");
}

TEST_F(Controls, ListRowsAndTheirEvents) {
    controls.create(window, {.kind = ControlKind::list,
                             .id = 1,
                             .rect = {0, 0, 300, 200},
                             .columns = {{"App Name", 100}, {"Publisher", 100}, {"Expiration Date", 90}},
                             .row_height = 26});
    // A row is one string whose column cells are separated by newlines, in the order of the
    // columns.
    controls.add_item(1, "Photoshop (24.1)\nAdobe\n2024-01-05");
    controls.add_item(1, "Word\nUnknown\n2023-12-31");
    EXPECT_EQ(controls.item_count(1), 2);
    EXPECT_EQ(controls.item_text(1, 0), "Photoshop (24.1)\nAdobe\n2024-01-05");
    // Index 5 is past the two rows and gives an empty string.
    EXPECT_EQ(controls.item_text(1, 5), "");
    EXPECT_EQ(controls.selected_index(1), -1);

    // A selection made by the program moves the selection and makes text return that row's whole
    // string, without an event.
    controls.select_item(1, 1);
    EXPECT_EQ(controls.selected_index(1), 1);
    EXPECT_EQ(controls.text(1), "Word\nUnknown\n2023-12-31");
    EXPECT_TRUE(events().empty());

    user_choose(controls, 1, 0); // a new row: its selection changes
    EXPECT_EQ(events(), std::vector<Event>{control(1, EventSub::change)});
    // Row 0 is already selected after the choice above, so clicking it queues plain rather than
    // change.
    user_click(controls, 1); // the same row again: a plain click
    EXPECT_EQ(events(), std::vector<Event>{control(1, EventSub::plain)});

    // Index -1 clears the selection; neither this nor clearing the rows queues an event.
    controls.select_item(1, -1);
    EXPECT_EQ(controls.selected_index(1), -1);
    controls.clear_items(1);
    EXPECT_EQ(controls.item_count(1), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(Controls, DisabledAndHiddenControls) {
    controls.create(window,
                    {.kind = ControlKind::push_button, .id = 1, .rect = {0, 0, 80, 25}, .text = "Go"});
    controls.create(window, {.kind = ControlKind::label, .id = 2, .rect = {0, 30, 80, 25}, .visible = false});
    controls.create(
        window,
        {.kind = ControlKind::check_box, .id = 3, .rect = {0, 60, 80, 25}, .text = "Tick", .enabled = false});
    EXPECT_TRUE(controls.enabled(1));
    EXPECT_TRUE(controls.visible(1));
    EXPECT_FALSE(controls.visible(2));
    EXPECT_FALSE(controls.enabled(3));

    user_click(controls, 1);
    EXPECT_EQ(events(), std::vector<Event>{control(1, EventSub::plain)});
    // Once disabled, clicks on button 1 and on the disabled check box 3 queue nothing, and the box
    // stays unticked.
    controls.set_enabled(1, false);
    user_click(controls, 1);
    user_click(controls, 3);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(controls.checked(3));

    controls.set_enabled(3, true);
    // Enabled, a click ticks the box and queues plain, not change; set_checked by the program is
    // silent.
    user_click(controls, 3);
    EXPECT_TRUE(controls.checked(3));
    EXPECT_EQ(events(), std::vector<Event>{control(3, EventSub::plain)});
    controls.set_checked(3, false);
    EXPECT_TRUE(events().empty());

    controls.set_visible(2, true);
    EXPECT_TRUE(controls.visible(2));
    // A disabled window leaves its controls' own flags alone.
    controls.set_window_enabled(window, false);
    EXPECT_FALSE(window_enabled(controls, window));
    EXPECT_TRUE(controls.enabled(3));
}

TEST_F(Controls, FocusGivenWhileTheWindowIsDisabledArrivesWhenItIsEnabled) {
    controls.create(window, {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}});
    controls.create(window, {.kind = ControlKind::text_field, .id = 2, .rect = {0, 30, 100, 22}});
    // Focus starts on 1; the request for 2, made while the window is disabled, is not applied then
    // but carried out once the window is enabled again.
    controls.set_focus(1);
    controls.set_window_enabled(window, false);
    controls.set_focus(2);
    EXPECT_FALSE(has_focus(controls, 2));
    controls.set_window_enabled(window, true);
    EXPECT_TRUE(has_focus(controls, 2));

    // Without a request meanwhile, the control that had the focus gets it back.
    controls.set_window_enabled(window, false);
    controls.set_window_enabled(window, true);
    EXPECT_TRUE(has_focus(controls, 2));
    // Empties the queue of any focus events these steps left; their order is not checked here.
    events();
}

TEST_F(Controls, FocusMovesReportLostThenGained) {
    controls.create(window, {.kind = ControlKind::text_field, .id = 1, .rect = {0, 0, 100, 22}});
    controls.create(window, {.kind = ControlKind::text_editor, .id = 2, .rect = {0, 30, 100, 60}});
    // The first user focus reports only the gain of 1; moving to 2 then reports the loss of 1
    // before the gain of 2.
    user_focus(controls, 1);
    user_focus(controls, 2);
    EXPECT_EQ(events(),
              (std::vector<Event>{control(1, EventSub::focus_gained), control(1, EventSub::focus_lost),
                                  control(2, EventSub::focus_gained)}));
    EXPECT_TRUE(has_focus(controls, 2));

    controls.set_focus(1); // the program's own focus change is no event
    EXPECT_TRUE(events().empty());
}

TEST_F(Controls, EditorReportsTypingButNotTheProgramsText) {
    controls.create(window, {.kind = ControlKind::text_editor, .id = 1, .rect = {0, 0, 100, 60}});
    // The multi-line editor returns the newline as given, and the program's text queues nothing,
    // while one typed character queues one change.
    controls.set_text(1, "one\ntwo");
    EXPECT_EQ(controls.text(1), "one\ntwo");
    EXPECT_TRUE(events().empty());
    user_type(controls, 1, "x");
    EXPECT_EQ(events(), std::vector<Event>{control(1, EventSub::change)});
}

TEST_F(Controls, SearchFieldAndSegmentsCallTheirActionsInsteadOfQueueing) {
    controls.create(window, {.kind = ControlKind::search_field, .id = 1, .rect = {0, 0, 100, 22}});
    controls.create(window, {.kind = ControlKind::segmented,
                             .id = 2,
                             .rect = {0, 30, 270, 22},
                             .items = {"Category", "License", "App Type"}});
    std::vector<std::string> seen;
    // Actions run at once, within the user's step, and read the control's state at that moment;
    // nothing is queued, so events stays empty.
    controls.set_action(1, [&] { seen.push_back("search:" + controls.text(1)); });
    controls.set_action(2, [&] { seen.push_back("segment:" + std::to_string(controls.selected_index(2))); });
    EXPECT_EQ(controls.selected_index(2), 0);

    // Typing ab calls the search action once per character, so it sees a and then ab; choosing
    // segment 2 calls the segment action, which reads index 2.
    user_type(controls, 1, "ab");
    user_choose(controls, 2, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"search:a", "search:ab", "segment:2"}));
    EXPECT_EQ(controls.text(2), "App Type");
    EXPECT_TRUE(events().empty());

    // A selection made by the program does not call the action: seen stays at 3 entries.
    controls.select_item(2, 1);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Controls, FramesAndTabPagesPlaceControlsInTheirContentArea) {
    controls.create(
        window,
        {.kind = ControlKind::frame, .id = 0, .rect = {100, 20, 200, 200}, .content_offset = {0, -14}});
    ASSERT_TRUE(controls.create(
        window, {.kind = ControlKind::label, .id = 1, .rect = {20, 34, 100, 20}, .text = "In"},
        {.container = 0}));
    // A control in a container is reported in the container's coordinates, exactly as given, and
    // the frame's own rect is unchanged by its content_offset of 0,-14.
    EXPECT_EQ(geometry(controls, 1), (Rect{20, 34, 100, 20}));
    EXPECT_EQ(geometry(controls, 0), (Rect{100, 20, 200, 200}));

    controls.create(
        window, {.kind = ControlKind::tab_panel, .id = 2, .rect = {10, 10, 300, 250}, .items = {"A", "B"}});
    // Tab pages are numbered from 0 by the panel's items, so A and B give pages 0 and 1; page 2
    // does not exist and create returns false.
    EXPECT_TRUE(controls.create(window, {.kind = ControlKind::list, .id = 3, .rect = {5, 5, 100, 100}},
                                {.container = 2, .page = 1}));
    EXPECT_FALSE(controls.create(window, {.kind = ControlKind::list, .id = 4, .rect = {5, 5, 100, 100}},
                                 {.container = 2, .page = 2}));
    EXPECT_FALSE(controls.create(window, {.kind = ControlKind::label, .id = 3})); // id taken
    // Only the four controls made are listed: the failed create of 4 and the duplicate 3 left
    // nothing behind, and 3 keeps the kind list from its first create.
    EXPECT_EQ(control_ids(controls, window), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(kind(controls, 3), ControlKind::list);
}

TEST_F(Controls, DatePickerTakesOnlyValidDates) {
    controls.create(
        window, {.kind = ControlKind::date_picker, .id = 1, .rect = {0, 0, 120, 25}, .text = "2038-01-01"});
    EXPECT_EQ(controls.text(1), "2038-01-01");
    controls.set_text(1, "2025-02-28");
    EXPECT_EQ(controls.text(1), "2025-02-28");
    // Each bad text is refused whole and the last valid date stays: 30 February does not exist,
    // 2024-1-5 lacks two-digit month and day, and the empty string and a word are not dates.
    for (const char* bad : {"2025-02-30", "2024-1-5", "", "soon"}) {
        controls.set_text(1, bad);
        EXPECT_EQ(controls.text(1), "2025-02-28") << bad;
    }
}

TEST_F(Controls, LabelsKeepTheirTextAndUiFont) {
    controls.create(window, {.kind = ControlKind::label,
                             .id = 1,
                             .rect = {0, 0, 200, 40},
                             .text = "\n\rClick here.\n",
                             .ui_font = true,
                             .bordered = true,
                             .alignment = Alignment::center});
    // The leading newline, the carriage return and the trailing newline all survive; label text is
    // not trimmed.
    EXPECT_EQ(controls.text(1), "\n\rClick here.\n");
    // With ui_font set, font_point_size reports 12 points for the label.
    EXPECT_EQ(font_point_size(controls, 1), 12);
}

TEST_F(Controls, LabelsShowMarkupAsTheCharactersItIsMadeOf) {
    // The name is shaped like rich-text tags; a QLabel left to guess its format could render it as
    // markup instead of showing these characters.
    const std::string name = "<font color=red>invoice<s>.exe .pdf";
    controls.create(window, {.kind = ControlKind::label, .id = 1, .rect = {0, 0, 300, 40}, .text = "x"});
    controls.create(window,
                    {.kind = ControlKind::push_button, .id = 2, .rect = {0, 50, 30, 30}, .text = "?"});
    controls.create(window, {.kind = ControlKind::popover,
                             .id = 3,
                             .rect = {0, 0, 340, 264},
                             .text = name,
                             .anchor = 2,
                             .inner = {30, 30, 300, 200}});
    // The name reaches labels by two routes: set_text on label 1, and the popover's text given at
    // creation, which is shown once the popover is visible.
    controls.set_text(1, name);
    controls.set_visible(3, true);
    int labels = 0;
    const auto* shown = static_cast<QWidget*>(native_window(controls, window));
    // Every QLabel whose text equals the name must use Qt::PlainText, and exactly two such labels
    // are expected, one per route.
    for (const QLabel* label : shown->findChildren<QLabel*>()) {
        if (label->text() != QString::fromStdString(name))
            continue;
        ++labels;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(labels, 2);
    EXPECT_EQ(controls.text(1), name);
}

TEST_F(Controls, PopoverTogglesBesideItsAnchor) {
    controls.create(window,
                    {.kind = ControlKind::push_button, .id = 1, .rect = {300, 250, 32, 32}, .text = "?"});
    controls.create(window, {.kind = ControlKind::popover,
                             .id = 2,
                             .rect = {0, 0, 340, 264},
                             .text = "Shortcuts",
                             .anchor = 1,
                             .inner = {30, 30, 300, 200}});
    // A popover starts hidden; its visibility follows set_visible, and a click on its anchor
    // button leaves it as it is.
    EXPECT_FALSE(controls.visible(2));
    controls.set_visible(2, true);
    EXPECT_TRUE(controls.visible(2));
    user_click(controls, 1); // clicks elsewhere leave it open
    EXPECT_TRUE(controls.visible(2));
    controls.set_visible(2, false);
    EXPECT_FALSE(controls.visible(2));
}

TEST_F(Controls, TabFollowsThePlacesNotTheOrderOfMaking) {
    // make asserts each create, gives every control the text x, and gives the segmented control
    // the two items it needs.
    const auto make = [&](int id, ControlKind kind, Rect rect, Placement placement = {}) {
        ControlSpec def{.kind = kind, .id = id, .rect = rect, .text = "x"};
        if (kind == ControlKind::segmented)
            def.items = {"A", "B"};
        ASSERT_TRUE(controls.create(window, def, placement));
    };
    make(1, ControlKind::search_field, {20, 20, 150, 24});
    make(3, ControlKind::popup, {20, 80, 150, 22}); // made before the segments above it
    make(2, ControlKind::segmented, {20, 50, 150, 22});
    make(5, ControlKind::push_button, {110, 250, 60, 30}); // made before the button to its left
    make(4, ControlKind::push_button, {20, 250, 80, 30});
    make(10, ControlKind::frame, {200, 10, 190, 280});
    const Placement in_frame{.container = 10};
    make(11, ControlKind::text_field, {10, 40, 100, 22}, in_frame);
    make(12, ControlKind::text_field, {10, 10, 100, 22}, in_frame);
    make(13, ControlKind::push_button, {120, 8, 60, 26}, in_frame);
    make(15, ControlKind::push_button, {80, 205, 60, 22}, in_frame);
    make(14, ControlKind::check_box, {10, 200, 60, 30}, in_frame);
    make(16, ControlKind::date_picker, {330, 90, 50, 22}); // laid over the frame, on its own row
    // The label is no tab stop, so it is left out of the leaves checked below.
    make(20, ControlKind::label, {20, 120, 100, 20});

    const std::vector<int> leaves = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16};
    // Gives the focused leaf, or 0 when none of them has the focus.
    const auto focused = [&] {
        for (int id : leaves)
            if (has_focus(controls, id))
                return id;
        return 0;
    };
    Event ignored;
    poll_event(controls, ignored);
    user_focus(controls, 1);
    std::vector<int> forwards{focused()};
    // Thirteen Tabs from 1 give 14 entries, the last wrapping back to 1.
    for (int step = 0; step < 13; ++step) {
        user_key(controls, window, "Tab");
        forwards.push_back(focused());
    }
    // The segments are one stop (arrows choose among them); the date takes year, month and day.
    EXPECT_EQ(forwards, (std::vector<int>{1, 2, 3, 4, 5, 12, 13, 11, 16, 16, 16, 14, 15, 1}));
    // Shift+Tab from 1 wraps to the last stop, 15, then 14, then the date, entered at its last of
    // three stops.
    std::vector<int> backwards{focused()};
    for (int step = 0; step < 3; ++step) {
        user_key(controls, window, "Shift+Tab");
        backwards.push_back(focused());
    }
    EXPECT_EQ(backwards, (std::vector<int>{1, 15, 14, 16}));
}

TEST_F(Controls, ScreenReadersHearNamesLabelsAndTooltips) {
    // Label 1 names editor 2 through .label; the newline in the label becomes a space in the name,
    // and the name follows the label's later text.
    controls.create(
        window, {.kind = ControlKind::label, .id = 1, .rect = {0, 0, 100, 40}, .text = "Notes\n(9 chars)"});
    controls.create(window,
                    {.kind = ControlKind::text_editor, .id = 2, .rect = {110, 0, 100, 40}, .label = 1});
    controls.create(window,
                    {.kind = ControlKind::label, .id = 3, .rect = {0, 50, 100, 20}, .text = "Currency"});
    controls.create(
        window,
        {.kind = ControlKind::popup, .id = 4, .rect = {110, 50, 80, 22}, .items = {"EUR"}, .label = 3});
    controls.create(window, {.kind = ControlKind::push_button,
                             .id = 5,
                             .rect = {0, 80, 40, 28},
                             .icon = "edit-delete",
                             .image_only = true,
                             .name = "Delete License"});
    controls.create(window,
                    {.kind = ControlKind::push_button, .id = 6, .rect = {50, 80, 80, 28}, .text = "Save"});
    controls.create(
        window,
        {.kind = ControlKind::masked_field, .id = 7, .rect = {0, 120, 100, 22}, .name = "License Key"});
    controls.create(window,
                    {.kind = ControlKind::date_picker, .id = 8, .rect = {0, 150, 100, 22}, .label = 3});

    EXPECT_EQ(accessible_name(controls, 2), "Notes (9 chars)");
    controls.set_text(1, "Notes\n(3 chars)");
    EXPECT_EQ(accessible_name(controls, 2), "Notes (3 chars)");
    EXPECT_EQ(accessible_name(controls, 4), "Currency"); // not its entry
    EXPECT_EQ(accessible_name(controls, 8), "Currency");
    // An image-only button takes .name both as its accessible name and as its tooltip; a text
    // button is named by its text and gets no tooltip.
    EXPECT_EQ(accessible_name(controls, 5), "Delete License");
    EXPECT_EQ(tooltip(controls, 5), "Delete License");
    EXPECT_EQ(accessible_name(controls, 6), "Save");
    EXPECT_EQ(tooltip(controls, 6), "");
    // A masked field's accessible description reads hidden while it is masked and is empty once it
    // is unmasked.
    EXPECT_EQ(accessible_description(controls, 7), "hidden");
    controls.set_masked(7, false);
    EXPECT_EQ(accessible_description(controls, 7), "");
}

TEST_F(Controls, RowsAreTallEnoughForEveryGlyph) {
    controls.create(window, {.kind = ControlKind::list,
                             .id = 1,
                             .rect = {0, 0, 380, 280},
                             .columns = {{"App Name", 200}, {"Publisher", 180}}});
    controls.create(window, {.kind = ControlKind::list, .id = 2, .rect = {0, 0, 380, 280}, .row_height = 26});
    // Accented Latin, CJK and Arabic, and capitals with marks above them, have glyphs that reach
    // higher or lower than plain Latin text.
    const std::vector<std::string> rows = {"Plain\nAcme", "Ünïcødé Tööl\nÅcme", "漢字のアプリ\nعربي",
                                           "ǺǼ\nÊ"};
    for (int list : {1, 2}) {
        for (const std::string& row : rows)
            controls.add_item(list, row);
    }
    Event ignored;
    poll_event(controls, ignored);
    // List 2 has no columns; its tree is recognised by a hidden header, and only there is the
    // asked row_height of 26 checked as a floor.
    for (auto* tree : static_cast<QWidget*>(native_window(controls, window))->findChildren<QTreeWidget*>()) {
        const QFontMetrics metrics(tree->font());
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = tree->topLevelItem(row);
            const int shown = tree->visualItemRect(item).height();
            if (tree->isHeaderHidden()) {
                EXPECT_GE(shown, 26); // never below the height asked for
            }
            // Each cell's text, measured in the tree's own font, must fit strictly inside its
            // row's height.
            for (int column = 0; column < tree->columnCount(); ++column)
                EXPECT_GT(shown, metrics.boundingRect(item->text(column)).height())
                    << item->text(column).toStdString();
        }
    }
}

TEST_F(Controls, PopoverGrowsToShowItsWholeText) {
    controls.create(window,
                    {.kind = ControlKind::push_button, .id = 1, .rect = {300, 250, 32, 32}, .text = "?"});
    // Thirteen lines of text against an inner rect only 20 high and a popover of 64.
    std::string text = "Shortcuts:";
    for (int line = 1; line <= 12; ++line)
        text += "\nline " + std::to_string(line);
    controls.create(window, {.kind = ControlKind::popover,
                             .id = 2,
                             .rect = {0, 0, 340, 64},
                             .text = text,
                             .anchor = 1,
                             .inner = {30, 30, 300, 20}});
    controls.set_visible(2, true);
    const QLabel* label = nullptr;
    // Searched among all application widgets, not only the window's children; the last label whose
    // text starts with Shortcuts: is taken.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* found = qobject_cast<QLabel*>(widget); found && found->text().startsWith("Shortcuts:"))
            label = found;
    }
    ASSERT_TRUE(label);
    // The label must be at least as tall as Qt needs to wrap its text at the inner width of 300,
    // and its bottom must lie inside its parent, so the popover grew beyond its given 64.
    EXPECT_GE(label->height(), label->heightForWidth(300));
    EXPECT_LE(label->geometry().bottom(), label->parentWidget()->height());
    controls.set_visible(2, false);
}

} // namespace
} // namespace tessaroll::testing
