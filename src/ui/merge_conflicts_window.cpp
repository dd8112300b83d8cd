/*
 * Shows the merge conflicts modally over the main window. The entry point reads the conflicts
 * once, only to decide whether to open. It then builds a label, a five-column list and two
 * buttons, fills the list, disables the main window and runs an event loop until Close or the
 * window's close box. Each Take applies the selected conflict to the database, refreshes the
 * licence list, reloads the editor if it shows that licence and has no unsaved edits, and refills
 * the conflict list, keeping the selected row. The vector shown matches the list's rows by index,
 * so the two must always be refilled together.
 */
#include "ui/merge_conflicts_window.h"

#include "base/translation.h"
#include "store/merge_conflicts.h"
#include "ui/editor_form.h"
#include "ui/license_list.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"

#include <vector>

namespace tessaroll {

namespace {

constexpr int window_width = 700;
constexpr int window_height = 400;

// Builds one row's text, with the columns separated by newlines in column order; substr(0, 10)
// keeps the first ten characters of merged_at, or the whole string if it is shorter.
std::string conflict_row(const StoredConflict& conflict) {
    // The day of the merge is enough to tell one from another.
    return conflict.app_name + "\n" + conflict.field + "\n" + conflict.current + "\n" + conflict.other +
           "\n" + conflict.merged_at.substr(0, 10);
}

void build_conflicts_window(Controls& c) {
    const int window = window_ids::MergeConflictsWindow;
    c.create(window, {.kind = ControlKind::label,
                      .id = ids::ConflictsSummaryLabel,
                      .rect = {20, 14, 660, 40},
                      .text = tr("Values that lost when copies of the register were merged. Take one to put "
                                 "it back into its license; the value it replaces is kept here instead.")});
    // The column widths 150+110+150+150+99 add up to 659, inside the list's width of 660.
    c.create(window, {.kind = ControlKind::list,
                      .id = ids::ConflictsList,
                      .rect = {20, 60, 660, 284},
                      // TRANSLATORS: a column header: the licence a value that lost belongs to.
                      .columns = {{tr("License"), 150},
                                  // TRANSLATORS: a column header: the licence's field, such as Price.
                                  {tr("Field"), 110},
                                  {tr("In the License"), 150},
                                  {tr("Kept Value"), 150},
                                  // TRANSLATORS: a column header: the day of the merge.
                                  {tr("Merged"), 99}},
                      .alternating_rows = true,
                      .label = ids::ConflictsSummaryLabel});
    // Both buttons are right-aligned: Take spans 430 to 580 and Close spans 590 to 680, which
    // matches the list's right edge at 20+660.
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::ConflictsTakeButton,
                      .rect = {430, 360, 150, 25},
                      .text = tr("Take Kept Value")});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::ConflictsCloseButton,
                      .rect = {590, 360, 90, 25},
                      .text = tr("Close")});
    // Close is the default button, not Take, so the default activation cannot change the register.
    c.set_default_button(window, ids::ConflictsCloseButton);
}

// The list anew, the same row selected where there still is one.
bool fill_conflicts(UiContext& ui, std::vector<StoredConflict>& shown) {
    // Reads the conflicts again each time; on failure the list and shown are left as they were.
    Outcome<std::vector<StoredConflict>> conflicts = merge_conflicts(ui.state.database_path);
    if (!conflicts) {
        show_message_box(ui, conflicts);
        return false;
    }
    // The selection is read before clearing, so its row number survives the refill.
    const int selected = ui.controls.selected_index(ids::ConflictsList);
    shown = std::move(conflicts.value());
    ui.controls.clear_items(ids::ConflictsList);
    for (const StoredConflict& conflict : shown)
        ui.controls.add_item(ids::ConflictsList, conflict_row(conflict));
    const int count = static_cast<int>(shown.size());
    // Keeps the old row if it still exists, otherwise selects the last row. For example, with row
    // 4 selected and three conflicts left, row 2 is selected. With none left, or with nothing
    // selected before, -1 is passed.
    ui.controls.select_item(ids::ConflictsList, selected < count ? selected : count - 1);
    return true;
}

// Takes the selected value into its licence; the editor shows it unless the user is typing there.
void take_selected(UiContext& ui, std::vector<StoredConflict>& shown) {
    // Does nothing when there is no selection or the selection is out of range.
    const int selected = ui.controls.selected_index(ids::ConflictsList);
    if (selected < 0 || selected >= static_cast<int>(shown.size()))
        return;
    // Taken as a copy, so it stays valid whatever later happens to shown in this call.
    const StoredConflict conflict = shown[static_cast<std::size_t>(selected)];
    const Outcome<> taken = take_conflict_value(ui.state.database_path, conflict.id);
    // The outcome's message, if any, is shown whether taking succeeded or failed, and the licence
    // list is refreshed either way.
    show_message_box(ui, taken);
    refresh_all_licenses(ui);
    // Reloads the editor only for the licence it shows and only when editor_changed reports no
    // edits, so that typing in progress is not replaced.
    if (taken && conflict.license_id == ui.state.current_record_id && !editor_changed(ui))
        load_license_form(ui, conflict.license_id);
    fill_conflicts(ui, shown);
    // Makes the conflicts window key again after the message box and the refreshes.
    ui.controls.make_key_window(window_ids::MergeConflictsWindow);
}

void run_conflicts_window(UiContext& ui, std::vector<StoredConflict>& shown) {
    for (;;) {
        // wait_for passes over every event but Take, Close and this window's close event.
        const Event event = wait_for(ui.controls, [](const Event& e) {
            return (e.kind == EventKind::control &&
                    (e.id == ids::ConflictsTakeButton || e.id == ids::ConflictsCloseButton)) ||
                   (e.kind == EventKind::close && e.window == window_ids::MergeConflictsWindow);
        });
        // Anything but Take, that is Close or the close box, ends the loop.
        if (event.kind != EventKind::control || event.id != ids::ConflictsTakeButton)
            return;
        take_selected(ui, shown);
    }
}

} // namespace

void show_merge_conflicts_window(UiContext& ui) {
    std::vector<StoredConflict> shown;
    // This read only decides whether to open; fill_conflicts reads the conflicts again to fill the
    // list.
    const Outcome<std::vector<StoredConflict>> conflicts = merge_conflicts(ui.state.database_path);
    if (!conflicts)
        return show_message_box(ui, conflicts);
    if (conflicts.value().empty())
        return show_message_box(ui, Message{.title = tr("Merge Conflicts"),
                                            .text = tr("No merge has kept a value that lost.\n"),
                                            .kind = MessageKind::information});
    const int main_window = window_ids::MainWindow;
    if (!ui.controls.open_window({.id = window_ids::MergeConflictsWindow,
                                  .width = window_width,
                                  .height = window_height,
                                  .title = tr("Merge Conflicts"),
                                  .parent = main_window,
                                  .minimise_button = false}))
        return;
    build_conflicts_window(ui.controls);
    // If the refill fails, the window closes without running and the main window is never
    // disabled.
    if (fill_conflicts(ui, shown)) {
        // The new list had no selection to keep, so the first row is selected here.
        ui.controls.select_item(ids::ConflictsList, 0);
        // The main window is disabled for the whole loop and enabled again before closing, which
        // is what makes this window modal.
        ui.controls.set_window_enabled(main_window, false);
        ui.controls.make_key_window(window_ids::MergeConflictsWindow);
        ui.controls.set_focus(ids::ConflictsList);
        run_conflicts_window(ui, shown);
        ui.controls.set_window_enabled(main_window, true);
    }
    ui.controls.close_window(window_ids::MergeConflictsWindow);
    ui.controls.make_key_window(main_window);
}

} // namespace tessaroll
