/*
 * Routes the main window's events to handlers kept by menu command, control and custom id, and
 * carries out the commands this layer owns. main_window_commands fills a CommandTable whose
 * lambdas hold the UiContext by reference, so the context must outlive the table; other layers add
 * their entries to the same table. run_event_loop refreshes the menus before each wait, then
 * dispatch_event either ends the loop or calls the matching handler.
 */
#include "ui/dispatch.h"

#include "base/translation.h"
#include "platform/key_names.h"
#include "platform/touch_id_gate.h"
#include "store/records.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window_ids.h"
#include "ui/menus.h"
#include "ui/message_boxes.h"

namespace tessaroll {

namespace {

// One popover line: a key chord and its description, kept untranslated with N_ so that
// shortcuts_text translates it when the text is built.
struct ShortcutLine {
    KeyChord key;
    const char* what;
};

constexpr ShortcutLine shortcut_lines[] = {
    {keys::Add, N_("Add a new License")},
    {keys::ToggleKeyVisibility, N_("Toggle License Key field visibility")},
    {keys::Delete, N_("Delete the selected License")},
    {keys::UserGuide, N_("View the Tessaroll User Guide")},
    {keys::Duplicate, N_("Duplicate the selected License")},
    {keys::JumpFirst, N_("Jump to first License entry")},
    {keys::JumpLast, N_("Jump to last License entry")},
    {keys::Analytics, N_("Show License Analytics")},
    {keys::Expired, N_("Show Expired Licenses (if there are any)")},
    {keys::ExpiringSoon, N_("Show Licenses Expiring Soon")},
    {keys::Quit, N_("Quit Tessaroll")},
};

// The heading, then a line per key: its chord as the desktop writes it, and what it does.
std::string shortcuts_text() {
    // The newline goes before every line but the first, found by comparing the line's address with
    // the array's start; with two lines A and B the text is the heading, "\n\r", "A - x", "\n", "B
    // - y", "\n\r".
    std::string text = std::string(tr("Tessaroll Keyboard Shortcuts:")) + "\n\r";
    for (const ShortcutLine& line : shortcut_lines)
        text += std::string(&line == shortcut_lines ? "" : "\n") + key_chord_text(line.key) + " - " +
                tr(line.what);
    return text + "\n\r";
}

// The jump keys do nothing on an empty list, so a jump never runs without a row to land on.
bool rows_shown(UiContext& ui) {
    return ui.controls.item_count(ids::LicenseList) > 0;
}

} // namespace

void make_main_window_key(UiContext& ui) {
    ui.platform.services.bring_to_front();
    ui.controls.make_key_window(window_ids::MainWindow);
}

bool gate_allows(UiContext& ui) {
    return fingerprint_allows(ui.state.touch_id, ui.platform.auth);
}

void toggle_shortcuts_popover(UiContext& ui) {
    Controls& c = ui.controls;
    // Created on first use only, so later toggles show and hide the text built at that moment.
    if (!c.exists(ids::ShortcutsPopover))
        c.create(window_ids::MainWindow, {.kind = ControlKind::popover,
                                          .id = ids::ShortcutsPopover,
                                          .rect = {0, 0, 340, 264},
                                          .text = shortcuts_text(),
                                          .anchor = ids::ShortcutsHelpButton,
                                          .inner = {30, 30, 300, 200}});
    c.set_visible(ids::ShortcutsPopover, !c.visible(ids::ShortcutsPopover));
}

void confirm_and_delete_all(UiContext& ui) {
    // The gate and the question both come before any change; a refusal of either leaves the
    // register and the editor as they were.
    if (!gate_allows(ui))
        return;
    if (!ask_question(ui, delete_all_question()))
        return;
    const Outcome<> deleted = delete_all_licenses(ui.state.database_path);
    // Only a successful delete clears the current record and hides the editor; the list is
    // refreshed and the outcome shown either way.
    if (deleted) {
        ui.state.current_record_id = -1;
        show_editor(ui, false);
    }
    refresh_all_licenses(ui);
    show_message_box(ui, deleted);
    make_main_window_key(ui);
}

CommandTable main_window_commands(UiContext& ui) {
    CommandTable table;
    table.menu[commands::About] = [&ui](const Event&) {
        ui.controls.post_event(
            {EventKind::menu, commands::AboutBox, EventSub::plain, window_ids::MainWindow});
    };
    table.menu[commands::DeleteAll] = [&ui](const Event&) { confirm_and_delete_all(ui); };
    table.menu[commands::JumpFirstKey] = [&ui](const Event&) {
        if (rows_shown(ui))
            jump_to_first_row(ui);
    };
    table.menu[commands::JumpLastKey] = [&ui](const Event&) {
        if (rows_shown(ui))
            jump_to_last_row(ui);
    };
    table.control[ids::LicenseList] = [&ui](const Event&) { select_list_row(ui); };
    // The three filter pop-ups share one handler, which reads every filter again.
    for (int popup : {ids::CategoryFilterPopup, ids::LicenseTypeFilterPopup, ids::AppTypeFilterPopup})
        table.control[popup] = [&ui](const Event&) { filter_popup_changed(ui); };
    table.control[ids::ShortcutsHelpButton] = [&ui](const Event&) { toggle_shortcuts_popover(ui); };
    return table;
}

LoopStep dispatch_event(CommandTable& table, const Event& event) {
    std::map<int, Handler>* handlers = nullptr;
    switch (event.kind) {
    case EventKind::menu:
        if (event.id == commands::Quit)
            return LoopStep::quit;
        handlers = &table.menu;
        break;
    // Closing any window other than the main one is taken here and reaches no handler.
    case EventKind::close:
        if (event.window == window_ids::MainWindow)
            return LoopStep::quit;
        return LoopStep::go_on;
    case EventKind::control:
        handlers = &table.control;
        break;
    case EventKind::custom:
        handlers = &table.custom;
        break;
    }
    if (const auto found = handlers->find(event.id); found != handlers->end()) {
        // Copied: a handler may rewrite the table.
        const Handler handler = found->second;
        handler(event);
    }
    return LoopStep::go_on;
}

void run_event_loop(UiContext& ui, CommandTable& table) {
    for (;;) {
        // Runs before every wait, so the menus match the state the previous handler left.
        update_menu_enabling(ui);
        if (dispatch_event(table, ui.controls.wait_event()) == LoopStep::quit)
            return;
    }
}

} // namespace tessaroll
