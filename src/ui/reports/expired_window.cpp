#include "ui/reports/expired_window.h"

#include "base/translation.h"
#include "reports/expired.h"
#include "ui/message_boxes.h"
#include "ui/reports/report_list_window.h"
#include "ui/reports/report_windows.h"

namespace tessaroll {

namespace {

// Made at each use, so that its texts are in the user's language.
ReportListWindow expired_window() {
    return {
        .window = window_ids::ExpiredLicensesWindow,
        .title = tr("Your Expired Licenses"),
        .list = ids::ExpiredList,
        .columns = {{tr("App Name"), 260}, {tr("Publisher"), 208}, {tr("Expiration Date"), 110}},
        .hint_label = ids::ExpiredHintLabel,
        .close_button = ids::ExpiredCloseButton,
    };
}

} // namespace

void show_expired_licenses(UiContext& ui) {
    const Outcome<std::vector<ReportRow>> expired = expired_licenses(ui.state.database_path);
    // At start-up neither none nor a failure is told; on request both are.
    if (!expired || expired.value().empty()) {
        if (ui.state.expired_report_requested)
            show_message_box(ui, expired);
        return;
    }
    std::vector<std::string> rows;
    for (const ReportRow& row : expired.value())
        rows.push_back(join_cells(row));
    show_report_list(ui, expired_window(), rows);
}

void copy_expired_row(UiContext& ui) {
    copy_report_list_row(ui, expired_window());
}

void close_expired_window(UiContext& ui) {
    close_report_list(ui, expired_window());
}

} // namespace tessaroll
