/*
 * Keeps the main window in step with a database changed from outside. watch_register puts a
 * handler under register_check_event and has that event posted to MainWindow every
 * register_check_interval_ms. The handler asks a shared RegisterWatch whether the file changed and
 * warns if the file was lost. It then reruns the list query, selects the same licence again by ID
 * and reloads the editor unless it holds edits. stop_watching_register only removes the handler
 * from the table.
 */
#include "ui/register_follow.h"

#include "base/translation.h"
#include "store/records.h"
#include "store/register_watch.h"
#include "ui/editor_form.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"

#include <algorithm>
#include <memory>

namespace tessaroll {

namespace {

// The row of licence ID in the list, or -1.
int row_of(const AppState& state, std::int64_t id) {
    // A linear search over record_ids; it returns -1 when the licence is no longer in the list.
    const auto found = std::find(state.record_ids.begin(), state.record_ids.end(), id);
    return found == state.record_ids.end() ? -1 : int(found - state.record_ids.begin());
}

void follow_current_license(UiContext& ui) {
    // Unsaved edits in the editor take precedence over the register's new values.
    if (!editor_changed(ui))
        reload_current_license(ui);
}

} // namespace

void reload_current_license(UiContext& ui) {
    AppState& state = ui.state;
    const std::int64_t id = state.current_record_id;
    // A negative current ID means no licence is current; it is treated as not found without
    // reading the database.
    const Outcome<LicenseRecord> stored =
        id >= 0 ? read_license(state.database_path, id) : Outcome<LicenseRecord>(license_not_found());
    if (stored) {
        load_license_form(ui, id);
    } else if (id >= 0 && stored.problem() == Problem::not_found) {
        state.current_record_id = -1;
        state.loaded_license.reset();
        show_editor(ui, false);
        ui.controls.set_enabled(ids::DeleteLicenseButton, false);
        ui.controls.set_enabled(ids::DuplicateButton, false);
    }
    // The empty-state hint follows whether a licence is current and the list shows any.
    show_editor(ui, ui.controls.visible(ids::AppNameField));
}

void follow_register_changes(UiContext& ui) {
    AppState& state = ui.state;
    const Outcome<std::vector<SearchRow>> rows = search_list_query(ui, state.list_query);
    if (!rows)
        return;
    const int selected = ui.controls.selected_index(ids::LicenseList);
    // Taken by row before the list is replaced, so the selection follows the licence rather than
    // the row number: a licence at row 3 is selected at row 1 if two rows above it vanish.
    const std::int64_t selected_id = selected >= 0 && std::size_t(selected) < state.record_ids.size()
                                         ? state.record_ids[std::size_t(selected)]
                                         : -1;
    show_license_rows(ui, state.list_query, rows.value());
    if (selected_id >= 0)
        ui.controls.select_item(ids::LicenseList, row_of(state, selected_id));
    follow_current_license(ui);
    show_editor(ui, ui.controls.visible(ids::AppNameField));
}

void watch_register(UiContext& ui, CommandTable& table) {
    auto watch = std::make_shared<RegisterWatch>(ui.state.database_path);
    // The shared_ptr keeps the watch alive as long as the handler. ui is captured by reference, so
    // it must outlive the table entry.
    table.custom[register_check_event] = [&ui, watch](const Event&) {
        if (!watch->changed())
            return;
        if (watch->file_lost())
            show_message_box(ui,
                             Message{.title = tr("Warning"),
                                     // TRANSLATORS: %1 is the database file's path.
                                     .text = fill(tr("The license database was deleted or replaced:\n%1\n"),
                                                  {ui.state.database_path}),
                                     .kind = MessageKind::failure});
        // The list is refreshed even after the lost-file warning.
        follow_register_changes(ui);
    };
    ui.controls.post_regularly(
        {EventKind::custom, register_check_event, EventSub::plain, window_ids::MainWindow},
        register_check_interval_ms);
}

void stop_watching_register(CommandTable& table) {
    table.custom.erase(register_check_event);
}

} // namespace tessaroll
