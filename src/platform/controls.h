#pragma once

// The control layer: numbered windows, numbered controls, menus and one event queue.
//
// Building a window:
//   controls.open_window({.id = 1, .width = 600, .height = 446, .title = "Tessaroll Analytics",
//                         .parent = main_window_id, .close_button = false, .minimise_button = false,
//                         .transparent_title = true, .movable = false});
//   controls.create(1, {.kind = ControlKind::tab_panel, .id = 359, .rect = {10, 10, 580, 406},
//                       .items = {"Category", "License Type"}});
//   controls.create(1, {.kind = ControlKind::list, .id = 360, .rect = {20, 10, 520, 336},
//                       .columns = {{"Category", 359}, {"Count", 80}, {"Percent", 80}},
//                       .row_height = 26, .alternating_rows = true, .selection_highlight = false},
//                   {.container = 359, .page = 0});
//   controls.add_item(360, "Business\n3\n33.3%");
//   controls.create(1, {.kind = ControlKind::push_button, .id = 365, .rect = {500, 414, 80, 25},
//                       .text = "Close"});
//   controls.set_default_button(1, 365);
// Positions are x, y of the top-left corner, width, height, relative to the window's content area,
// or to the content area of the frame or tab page named as the container. Controls the program never
// addresses by number still need a unique id: use 1000 and above for them.
//
// Every control a user can reach has a name for screen readers: its title, its `name`, or the text
// of its `label`. Keyboard focus moves through a window's controls in the order of their places,
// rows top to bottom and, within a row, left to right; a frame's or tab panel's controls take the
// place of their container. Menu titles and items get an Alt mnemonic each, and F10 opens the first
// menu.
//
// Events: user actions become queued events; programmatic changes (set_text, add_item, select_item,
// ...) never do. A push button or check box click gives a control event with sub-kind plain; editing a
// text field, combo box or editor, choosing a pop-up entry or changing a list's selection gives change;
// a click on the already selected list row gives plain; text fields and editors also report
// focus_gained and focus_lost. The close button of a window gives a close event (the window stays open
// until close_window). Menu items and window shortcuts give menu events carrying the command id.
// A control with an action set (set_action) calls it at once instead of queueing events.
// Menus belong to the menu bar of the first window opened without a parent.
//
// Nested waits (a modal window): disable the parent window, then
//   wait_for(controls, [](const Event& e) { return e.kind == EventKind::control && e.id == 365; });
// takes events one at a time and discards every one until the wanted one arrives, except custom
// events (a version file that arrived, an answer to post), which are posted again once it ends.

#include "platform/key_chord.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Display {
    Rect frame;     // the whole display
    Rect available; // what windows may take: the frame less the desktop's panels
    bool operator==(const Display&) const = default;
};

enum class ControlKind {
    label,
    text_field,   // max_length in UTF-16 units, 0 for no limit
    masked_field, // shows bullets until set_masked(id, false)
    popup,        // a pop-up list of items; the first item is selected when items are added to an empty list
    combo,        // editable text with a suggestion list; no completion
    check_box,
    push_button,  // optional icon-theme image to the left of the title, or the image alone
    list,         // rows; with columns, a row's cells are joined by "\n"
    text_editor,  // multi-line plain text, word wrap, vertical scrolling
    frame,        // untitled container
    tab_panel,    // items are the tab titles; pages are containers 0, 1, ...
    search_field, // a line edit with a clear button; use set_action
    segmented,    // items are the segments, exactly one selected; use set_action
    date_picker,  // text is "yyyy-MM-dd"
    popover,      // a floating panel anchored to another control; text shown in a label at inner
    bar_chart,    // items are bars, "LABEL\nHEIGHT\nNAME[\nforecast]"; each bar takes focus, named NAME
};

enum class PictureFormat { png, svg };

enum class Alignment { left, center, right };

struct Column {
    std::string title{};
    int width = 0;
};

struct ControlSpec {
    ControlKind kind = ControlKind::label;
    int id = 0;
    Rect rect{};
    std::string text{};
    int max_length = 0;
    bool ui_font = false;  // the system font at 12 points instead of the default control font
    bool small = false;    // small control size
    bool bordered = false; // labels
    Alignment alignment = Alignment::left;
    std::string icon{};      // freedesktop icon-theme name
    bool image_only = false; // show the icon and no title
    bool circular = false;   // round bezel
    std::vector<std::string> items{};
    std::vector<Column> columns{}; // lists: empty for one column without header
    int row_height = 0;            // lists: 0 for the default height
    bool alternating_rows = false;
    bool selection_highlight = true;
    bool visible = true;
    bool enabled = true;
    // What a screen reader says for the control, where its own text does not say it; a button
    // whose title differs (or that shows only its image) also shows it as its tooltip.
    std::string name{};
    int label = 0;          // the label that names it, its text read as the name (no label has id 0)
    int anchor = 0;         // popover: the control it points at
    Rect inner{};           // popover: the label's place in its content; rect's width and height size it
    Point content_offset{}; // frame: where its content area starts, relative to the frame's top-left
};

// Where a control goes: the window's content area, or a frame, or one page of a tab panel.
struct Placement {
    int container = no_container;
    int page = 0;
    static constexpr int no_container = -1;
};

struct WindowSpec {
    int id = 0;
    int width = 0; // content size
    int height = 0;
    std::string title{};
    int parent = no_parent; // centred over the parent; without one, centred on the screen
    bool close_button = true;
    bool minimise_button = true;
    bool transparent_title = false;
    bool movable = true;
    bool floating = false; // kept above normal windows
    static constexpr int no_parent = -1;
};

enum class EventKind { menu, close, control, custom };
enum class EventSub { plain, change, focus_gained, focus_lost };

struct Event {
    EventKind kind = EventKind::custom;
    int id = 0; // command, control or custom event number
    EventSub sub = EventSub::plain;
    int window = 0;
    bool operator==(const Event&) const = default;
};

class Controls {
  public:
    virtual ~Controls() = default;

    // Windows.
    virtual bool open_window(const WindowSpec& def) = 0;
    virtual void close_window(int window) = 0; // also removes its controls
    virtual bool window_open(int window) const = 0;
    virtual void set_window_enabled(int window, bool enabled) = 0;
    virtual void make_key_window(int window) = 0;                // raise and activate, when open and visible
    virtual void set_default_button(int window, int button) = 0; // Return presses it

    // Controls.
    virtual bool create(int window, const ControlSpec& def, Placement placement = {}) = 0;
    virtual bool exists(int id) const = 0;

    virtual void set_text(int id, const std::string& text) = 0; // date picker: false text leaves it
    virtual std::string text(int id) const = 0; // pop-ups: the selected entry; lists: the selected row
    virtual void set_checked(int id, bool checked) = 0;
    virtual bool checked(int id) const = 0;
    virtual void set_masked(int id, bool masked) = 0;
    virtual bool masked(int id) const = 0;
    virtual void set_visible(int id, bool visible) = 0;
    virtual bool visible(int id) const = 0; // its own flag, whatever its window shows
    virtual void set_enabled(int id, bool enabled) = 0;
    virtual bool enabled(int id) const = 0;
    virtual void set_focus(int id) = 0;
    virtual void set_action(int id, std::function<void()> action) = 0;

    // Items of pop-ups, combo boxes, segments and lists.
    virtual void add_item(int id, const std::string& text) = 0;
    virtual void clear_items(int id) = 0;
    virtual int item_count(int id) const = 0;
    virtual std::string item_text(int id, int index) const = 0; // "" outside the list
    virtual void select_item(int id, int index) = 0;            // -1 selects nothing
    virtual int selected_index(int id) const = 0;               // -1 when nothing is selected
    // A chart as the bytes of an image file; empty for any other control.
    virtual std::string picture(int id, PictureFormat format) = 0;

    // Menus; an item with a KEY shows it beside its text and gives its command on it.
    virtual void add_menu(int menu, const std::string& title) = 0;
    virtual void add_menu_item(int menu, int command, const std::string& text,
                               std::optional<KeyChord> key = std::nullopt) = 0;
    virtual void add_menu_separator(int menu) = 0;
    virtual void set_menu_item_enabled(int command, bool enabled) = 0;
    virtual void set_menu_item_checked(int command, bool checked) = 0; // makes it checkable
    // KEY delivered as the command while the window is the key window; it takes precedence over
    // the same key of a menu item.
    virtual void add_window_shortcut(int window, KeyChord key, int command) = 0;

    // Events.
    virtual Event wait_event() = 0;
    virtual void post_event(const Event& event) = 0; // from any thread
    // EVENT every INTERVAL_MS and whenever its window becomes the active window, never queued twice
    // (a loop busy with a box finds one waiting, not a pile); for as long as that window is open.
    virtual void post_regularly(const Event& event, int interval_ms) = 0;

    // Displays and the pointer, in one top-left-origin space of device-independent pixels;
    // displays in the system's order.
    virtual std::vector<Display> screens() const = 0;
    virtual Point pointer() const = 0;
    // What a window of WIDTH x HEIGHT content takes on the desktop: its menu bar when it carries
    // one, and the frame and title bar around it.
    virtual Size outer_size(int width, int height, bool menu_bar) const = 0;
};

// A request from outside to end the program (SIGTERM, SIGINT, SIGHUP, the session manager's quit):
// once made, message boxes, dialogs and nested waits give way to it, so that the main loop takes
// QUIT and shuts down as after the Quit command, whatever was open. Signals are process-wide, and
// so is this request (main thread only); it is never withdrawn.
void request_quit(const Event& quit);
std::optional<Event> quit_request();

// Takes events one at a time and discards each until one the predicate accepts; returns that one.
// Custom events are not the user's to discard: they come from work done beside the window and are
// posted again, in their order, when the wait ends. A request to quit ends the wait too: its event
// is returned and posted again for the main loop.
template <typename Predicate> Event wait_for(Controls& controls, Predicate wanted) {
    std::vector<Event> deferred;
    const auto finish = [&controls, &deferred](Event result) {
        for (const Event& event : deferred)
            controls.post_event(event);
        return result;
    };
    for (;;) {
        Event event = controls.wait_event();
        if (wanted(event))
            return finish(event);
        if (const std::optional<Event> quit = quit_request()) {
            controls.post_event(*quit);
            return finish(*quit);
        }
        if (event.kind == EventKind::custom &&
            std::find(deferred.begin(), deferred.end(), event) == deferred.end())
            deferred.push_back(event);
    }
}

} // namespace tessaroll
