#pragma once

#include "store/search.h"
#include "ui/ui_context.h"

#include <string>

namespace tessaroll {

// "1 item found", else the count and " items found".
std::string item_count_text(std::size_t count);

// Rebuilds the list, the record id list, the three filter pop-ups and the count label.
// Leaves no row selected and the editor as it is. A register that cannot be read is told and
// lists nothing.
void refresh_license_list(UiContext& ui, const std::string& search_text, const std::string& category_filter,
                          const std::string& type_filter, const std::string& app_type_filter);

// The list's part of the refresh: ROWS found for QUERY, the filter pop-ups and the count.
void show_license_rows(UiContext& ui, const ListQuery& query, const std::vector<SearchRow>& rows);
// The rows of QUERY under the current filter segment.
Outcome<std::vector<SearchRow>> search_list_query(const UiContext& ui, const ListQuery& query);

// The refresh with every licence and no filter, as after a command that changes rows.
void refresh_all_licenses(UiContext& ui);

// What a click on LicenseList does (any event of it).
void select_list_row(UiContext& ui);

// The first or last row, selected as a click would; nothing on an empty list.
void jump_to_first_row(UiContext& ui);
void jump_to_last_row(UiContext& ui);

// The search field's text changed or its search ended.
void search_field_changed(UiContext& ui);
// A click on one of the filter segments.
void filter_segment_changed(UiContext& ui);
// A choice in one of the filter pop-ups.
void filter_popup_changed(UiContext& ui);

} // namespace tessaroll
