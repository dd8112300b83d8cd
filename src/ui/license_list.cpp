/*
 * Keeps the licence list, the record id list beside it and the three filter pop-ups in step with
 * the register. Every refresh runs through refresh_license_list, which searches with
 * search_list_query and hands the rows to show_license_rows. The search field, the segments and
 * the pop-ups all reach it through refresh_with_shown_filters, which passes the filters as they
 * are shown. Row i of the list has its licence id at record_ids[i]; select_list_row relies on this
 * to pick the current licence and fill the editor through the context's load_license_form hook.
 */
#include "ui/license_list.h"

#include "base/text.h"
#include "base/translation.h"
#include "reports/report_failure.h"
#include "store/connection.h"
#include "ui/editor_view.h"
#include "ui/main_window_ids.h"
#include "ui/menus.h"
#include "ui/message_boxes.h"

#include <algorithm>

namespace tessaroll {

namespace {

// Parallel to filter_columns and to the segment index used in filter_segment_changed, so entry i
// of each means the same filter. Keep the order Category, License type, App type in all of them.
constexpr int filter_popups[] = {ids::CategoryFilterPopup, ids::LicenseTypeFilterPopup,
                                 ids::AppTypeFilterPopup};
constexpr const char* filter_columns[] = {"category", "type", "app_type"};
// The value sent to the search, kept apart from the translated first entry of each pop-up.
constexpr const char* no_filter = "All"; // what the search takes for no filter

// The first entry filters nothing, whatever word the user's language shows for it.
std::string chosen_filter(const Controls& c, int popup) {
    // The index is tested rather than the text, so a translated first entry still sends no_filter.
    return c.selected_index(popup) == 0 ? std::string(no_filter) : c.text(popup);
}

void refresh_with_shown_filters(UiContext& ui, const std::string& search_text) {
    Controls& c = ui.controls;
    refresh_license_list(ui, search_text, chosen_filter(c, ids::CategoryFilterPopup),
                         chosen_filter(c, ids::LicenseTypeFilterPopup),
                         chosen_filter(c, ids::AppTypeFilterPopup));
}

// Selecting the item alone loads nothing; select_list_row then sets the current licence and the
// editor as a click would.
void select_row(UiContext& ui, int row) {
    ui.controls.select_item(ids::LicenseList, row);
    select_list_row(ui);
}

} // namespace

std::string item_count_text(std::size_t count) {
    return fill(trn("%1 item found", "%1 items found", count), {std::to_string(count)});
}

void show_license_rows(UiContext& ui, const ListQuery& query, const std::vector<SearchRow>& rows) {
    Controls& c = ui.controls;
    AppState& state = ui.state;
    state.list_query = query;
    c.clear_items(ids::LicenseList);
    // Rebuilt in the same loop as the list items, so index i of both always names the same
    // licence.
    state.record_ids.clear();
    for (const SearchRow& row : rows) {
        c.add_item(ids::LicenseList, row_label(row));
        state.record_ids.push_back(row.id);
    }

    // The current pop-up texts are read before the pop-ups are cleared, so each earlier choice can
    // be found again among the new entries.
    std::string shown[3];
    for (int i = 0; i < 3; ++i)
        shown[i] = c.text(filter_popups[i]);
    // When the register cannot be opened, the pop-ups keep their old entries and selection, while
    // the list and the count still update.
    if (auto connection = Connection::open(state.database_path)) {
        for (int i = 0; i < 3; ++i) {
            const int popup = filter_popups[i];
            c.clear_items(popup);
            // TRANSLATORS: the first entry of the filter pop-ups: no filter.
            c.add_item(popup, tr("All"));
            for (const std::string& value : list_filter_values(*connection, filter_columns[i]))
                c.add_item(popup, value);
            // Falls back to entry 0, no filter, when the earlier choice is no longer among the
            // values, for example after the last licence of a category was deleted.
            int selected = 0;
            for (int entry = 0; entry < c.item_count(popup); ++entry) {
                if (c.item_text(popup, entry) == shown[i]) {
                    selected = entry;
                    break;
                }
            }
            c.select_item(popup, selected);
        }
    }
    c.set_text(ids::ItemCountLabel, item_count_text(state.record_ids.size()));
    // The search field and the filters refresh outside the loop, so the items follow here too.
    update_menu_enabling(ui);
}

Outcome<std::vector<SearchRow>> search_list_query(const UiContext& ui, const ListQuery& query) {
    // Only the filter of the current segment reaches the search; the other two travel in the query
    // unused. For example, the license_type segment with type_filter "Lifetime" searches on type
    // alone.
    const FilterSegment segment = ui.state.filter_segment;
    const std::string& filter_value = segment == FilterSegment::license_type ? query.type_filter
                                      : segment == FilterSegment::app_type   ? query.app_type_filter
                                                                             : query.category_filter;
    return search_licenses(ui.state.database_path, query.search_text, segment, filter_value);
}

void refresh_license_list(UiContext& ui, const std::string& search_text, const std::string& category_filter,
                          const std::string& type_filter, const std::string& app_type_filter) {
    const ListQuery query{search_text, category_filter, type_filter, app_type_filter};
    const Outcome<std::vector<SearchRow>> rows = search_list_query(ui, query);
    // An unreadable register is said to be so, not shown as an empty one.
    if (!rows)
        show_message_box(ui, Outcome<>(unread_register(rows.reason())));
    show_license_rows(ui, query, rows.value());
}

void refresh_all_licenses(UiContext& ui) {
    refresh_license_list(ui, "", "", "", "");
}

void select_list_row(UiContext& ui) {
    Controls& c = ui.controls;
    AppState& state = ui.state;
    const int row = c.selected_index(ids::LicenseList);
    // With no row selected (-1), the current licence is cleared, the editor is hidden, and Delete
    // and Duplicate are turned off.
    if (row < 0) {
        state.current_record_id = -1;
        show_editor(ui, false);
        c.set_enabled(ids::DeleteLicenseButton, false);
        c.set_enabled(ids::DuplicateButton, false);
        return;
    }
    // A row past the end of record_ids clears the current licence but leaves the editor and the
    // buttons as they were.
    if (std::size_t(row) >= state.record_ids.size()) {
        state.current_record_id = -1;
        return;
    }
    state.current_record_id = state.record_ids[std::size_t(row)];
    if (state.current_record_id < 0)
        return;
    // The hook may be unset; the editor is then shown without its values being reloaded.
    if (ui.load_license_form)
        ui.load_license_form(state.current_record_id);
    show_editor(ui, true);
    c.set_enabled(ids::DeleteLicenseButton, true);
    c.set_enabled(ids::DuplicateButton, true);
}

void jump_to_first_row(UiContext& ui) {
    if (ui.controls.item_count(ids::LicenseList) > 0)
        select_row(ui, 0);
}

void jump_to_last_row(UiContext& ui) {
    const int rows = ui.controls.item_count(ids::LicenseList);
    if (rows > 0)
        select_row(ui, rows - 1);
}

void search_field_changed(UiContext& ui) {
    refresh_with_shown_filters(ui, trim_spaces(ui.controls.text(ids::SearchField)));
}

void filter_segment_changed(UiContext& ui) {
    Controls& c = ui.controls;
    // Clamping keeps a -1 or out-of-range selection from indexing past filter_popups or the
    // FilterSegment values.
    const int segment = std::clamp(c.selected_index(ids::FilterSegments), 0, 2);
    ui.state.filter_segment = static_cast<FilterSegment>(segment);
    for (int popup : filter_popups)
        c.set_visible(popup, false);
    c.set_visible(filter_popups[segment], true);
    // Here the field's text is passed as typed, while search_field_changed trims spaces first.
    refresh_with_shown_filters(ui, c.text(ids::SearchField));
}

void filter_popup_changed(UiContext& ui) {
    refresh_with_shown_filters(ui, ui.controls.text(ids::SearchField));
}

} // namespace tessaroll
