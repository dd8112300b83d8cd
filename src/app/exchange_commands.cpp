/*
 * Wires the import, export, backup and attachment commands into the command table, each as a
 * handler that holds the UI context by reference. Exports and the backup pass through the Touch ID
 * gate and need a non-empty list. Import, attach and detach refresh the list afterwards, and
 * attach and detach also update the label and buttons.
 */
#include "app/exchange_commands.h"

#include "exchange/attachments.h"
#include "exchange/backup.h"
#include "exchange/csv_export.h"
#include "exchange/json_export.h"
#include "exchange/scan_import.h"
#include "ui/license_list.h"
#include "ui/main_window_ids.h"

#include <functional>
#include <optional>
#include <string>

namespace tessaroll {

namespace {

using FileCommand = void (*)(const std::string& database_path, const Platform& platform);

// Exports and the backup: gated, only while the list shows rows, and the main window is made
// key again also when the gate refuses.
Handler guarded_file_command(UiContext& ui, FileCommand command) {
    return [&ui, command](const Event&) {
        // Both conditions must hold, and the gate is asked first, so it still runs when the list
        // is empty.
        if (run_touch_id_gate(ui) && ui.controls.item_count(ids::LicenseList) > 0)
            command(ui.state.database_path, ui.platform);
        make_main_window_key(ui);
    };
}

// The buttons follow the editor's rule at once, so Download works right after an attach.
void show_attachment(UiContext& ui, const std::optional<std::string>& label, bool attached) {
    // No label means the attach or detach gave nothing to show, and the controls stay as they
    // were.
    if (!label)
        return;
    ui.controls.set_text(ids::AttachmentLabel, *label);
    // Attach is offered only while nothing is attached; Detach and Download only while something
    // is.
    ui.controls.set_enabled(ids::AttachButton, !attached);
    ui.controls.set_enabled(ids::DetachButton, attached);
    ui.controls.set_enabled(ids::DownloadButton, attached);
}

} // namespace

void add_exchange_commands(UiContext& ui, CommandTable& table) {
    table.menu[commands::ImportScanCsv] = [&ui](const Event&) {
        import_scan_csv(ui.state.database_path, ui.platform, [&ui] { refresh_all_licenses(ui); });
    };
    table.menu[commands::ExportCsv] = guarded_file_command(ui, export_csv);
    table.menu[commands::ExportJson] = guarded_file_command(ui, export_json);
    table.menu[commands::BackupDatabase] = guarded_file_command(ui, backup_database);

    table.control[ids::AttachButton] = [&ui](const Event&) {
        show_attachment(ui, attach_file(ui.state.database_path, ui.state.current_record_id, ui.platform),
                        true);
        refresh_all_licenses(ui);
    };
    table.control[ids::DetachButton] = [&ui](const Event&) {
        show_attachment(ui, detach_file(ui.state.database_path, ui.state.current_record_id, ui.platform),
                        false);
        refresh_all_licenses(ui);
    };
    table.control[ids::DownloadButton] = [&ui](const Event&) {
        // Download passes the gate but, unlike attach and detach, leaves the list unrefreshed.
        if (run_touch_id_gate(ui))
            save_attachment(ui.state.database_path, ui.state.current_record_id, ui.platform);
    };
}

} // namespace tessaroll
