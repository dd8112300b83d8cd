#include "ui/exchange_commands.h"

#include "base/translation.h"
#include "exchange/attachments.h"
#include "exchange/backup.h"
#include "exchange/csv_export.h"
#include "exchange/file_stamp.h"
#include "exchange/json_export.h"
#include "exchange/license_import.h"
#include "exchange/register_merge_file.h"
#include "exchange/restore.h"
#include "exchange/scan_import.h"
#include "ui/license_list.h"
#include "ui/main_window_ids.h"
#include "ui/merge_conflicts_window.h"
#include "ui/message_boxes.h"
#include "ui/register_follow.h"

#include <algorithm>
#include <string>

namespace tessaroll {

namespace {

// A file the whole register goes to: the save dialog, then the operation on the chosen path.
struct RegisterFile {
    const char* dialog_title;
    std::vector<FileFilter> filters;
    std::string (*proposed_name)(const Facts& facts);
    Outcome<> (*write)(const std::string& database_path, const std::string& path);
};

const RegisterFile csv_export{
    N_("Export CSV"),
    {{N_("CSV Files"), "*.csv"}},
    [](const Facts& facts) { return "Tessaroll Licenses_" + file_stamp(facts) + ".csv"; },
    export_csv};
const RegisterFile json_export{
    N_("Export Licenses as JSON"),
    {{N_("JSON Files"), "*.json"}, {N_("All Files"), "*.*"}},
    [](const Facts& facts) { return "Tessaroll Licenses_" + file_stamp(facts) + ".json"; },
    export_json};
const RegisterFile backup{N_("Backup Database"),
                          {{N_("SQLite DB"), "*.db"}, {N_("All Files"), "*.*"}},
                          [](const Facts& facts) { return file_stamp(facts) + "_Licenses_backup.db"; },
                          backup_database};

// The filters' names in the user's language; the patterns as they are.
std::vector<FileFilter> shown_filters(const std::vector<FileFilter>& filters) {
    std::vector<FileFilter> shown;
    for (const FileFilter& filter : filters)
        shown.push_back({tr(filter.label.c_str()), filter.pattern});
    return shown;
}

void write_register_file(UiContext& ui, const RegisterFile& file) {
    const std::string path = ui.platform.dialogs.save_file(
        tr(file.dialog_title), file.proposed_name(ui.platform.facts), shown_filters(file.filters));
    if (!path.empty())
        show_message_box(ui, file.write(ui.state.database_path, path));
}

// Exports and the backup: gated, only while the list shows rows, and the main window is made
// key again also when the gate refuses.
Handler guarded_file_command(UiContext& ui, const RegisterFile& file) {
    return [&ui, &file](const Event&) {
        if (gate_allows(ui) && ui.controls.item_count(ids::LicenseList) > 0)
            write_register_file(ui, file);
        make_main_window_key(ui);
    };
}

void import_scan(UiContext& ui) {
    const std::string path = ui.platform.dialogs.open_file(tr("Select CSV"), {{tr("CSV Files"), "*.csv"}});
    if (path.empty())
        return;
    const Outcome<ImportTally> imported =
        import_scan_csv(ui.state.database_path, path, ui.platform.facts.currency_code());
    if (imported.value().limit_reached)
        show_message_box(ui, import_stopped_message());
    // A file that cannot be read still rebuilds the list; a refused header does not.
    if (imported || !imported.message())
        refresh_all_licenses(ui);
    show_message_box(ui, imported);
}

// Our own CSV or JSON export, told apart by its content. It can replace the keys and notes of
// many licences at once, so it is gated as delete-all is; the scanner's file carries no keys.
void import_tessaroll_export(UiContext& ui) {
    if (!gate_allows(ui))
        return;
    const std::string path = ui.platform.dialogs.open_file(
        tr("Import Tessaroll CSV or JSON"),
        {{tr("CSV Files"), "*.csv"}, {tr("JSON Files"), "*.json"}, {tr("All Files"), "*.*"}});
    if (path.empty())
        return;
    const Outcome<LicenseImportTally> imported =
        import_exported_licenses(ui.state.database_path, path, ExportFormat::either);
    if (imported.value().limit_reached)
        show_message_box(ui, import_stopped_message());
    if (imported)
        refresh_all_licenses(ui);
    show_message_box(ui, imported);
}

// Gated as the backup is, and never for want of rows: a damaged register may list none.
void restore_from_backup(UiContext& ui) {
    if (gate_allows(ui)) {
        const std::string path = ui.platform.dialogs.open_file(
            tr("Restore from Backup"), {{tr("SQLite DB"), "*.db"}, {tr("All Files"), "*.*"}});
        if (!path.empty()) {
            const Outcome<std::string> restored =
                restore_database(ui.state.database_path, path, ui.platform.facts);
            // Every licence may differ now: the list anew, and the editor's unsaved changes dropped.
            if (restored) {
                refresh_all_licenses(ui);
                reload_current_license(ui);
            }
            show_message_box(ui, restored);
        }
    }
    make_main_window_key(ui);
}

// The report, its first lines only when it is long, so the box fits the screen.
std::string merge_review_text(const MergeDone& done, bool dry_run) {
    constexpr std::size_t shown_lines = 24;
    const std::string text = merge_report_text(done, dry_run);
    std::size_t end = 0;
    std::size_t lines = 0;
    while (end < text.size() && lines < shown_lines) {
        end = text.find('\n', end);
        end = end == std::string::npos ? text.size() : end + 1;
        ++lines;
    }
    if (end >= text.size())
        return text;
    const auto rest = static_cast<unsigned long>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), '\n'));
    const std::size_t counts = text.rfind('\n', text.size() - 2);
    return text.substr(0, end) +
           fill(trn("... and %1 more lines\n", "... and %1 more lines\n", rest), {std::to_string(rest)}) +
           (counts == std::string::npos ? std::string() : text.substr(counts + 1));
}

// Gated as the restore is: what the merge would do is shown first, and only Yes writes it. The
// editor keeps what the user is typing; Save then merges it with the licence as stored.
void merge_another_copy(UiContext& ui) {
    if (gate_allows(ui)) {
        const std::string path = ui.platform.dialogs.open_file(
            tr("Merge Another Copy"), {{tr("SQLite DB"), "*.db"}, {tr("All Files"), "*.*"}});
        const Outcome<MergeDone> review =
            path.empty() ? Outcome<MergeDone>(refusal())
                         : merge_register_file(ui.state.database_path, path, true, ui.platform.facts);
        show_message_box(ui, review);
        if (review && !review.value().report.changes_nothing() &&
            ask_question(ui, {.title = tr("Merge Another Copy"),
                              .text = merge_review_text(review.value(), true) + "\n" +
                                      tr("Merge these changes?") + "\n",
                              .kind = MessageKind::question})) {
            const Outcome<MergeDone> merged =
                merge_register_file(ui.state.database_path, path, false, ui.platform.facts);
            if (merged) {
                refresh_all_licenses(ui);
                show_message_box(ui, Message{.title = tr("Success!"),
                                             .text = merge_review_text(merged.value(), false),
                                             .kind = MessageKind::announcement});
            }
            show_message_box(ui, merged);
            // What lost is offered back at once.
            if (merged && !merged.value().report.conflicts.empty())
                show_merge_conflicts_window(ui);
        } else if (review && review.value().report.changes_nothing()) {
            show_message_box(ui, Message{.title = tr("Merge Another Copy"),
                                         .text = tr("The other copy holds nothing this register lacks.\n"),
                                         .kind = MessageKind::information});
        }
    }
    make_main_window_key(ui);
}

// The label, then the buttons as the editor would set them, so Download works right after an
// attach; then the box.
void show_attachment(UiContext& ui, const Outcome<std::string>& changed, bool attached) {
    if (changed) {
        ui.controls.set_text(ids::AttachmentLabel, changed.value());
        ui.controls.set_enabled(ids::AttachButton, !attached);
        ui.controls.set_enabled(ids::DetachButton, attached);
        ui.controls.set_enabled(ids::DownloadButton, attached);
    }
    show_message_box(ui, changed);
}

void attach(UiContext& ui) {
    if (ui.state.current_record_id < 0)
        return;
    const std::string path = ui.platform.dialogs.open_file(tr("Select File"), {{tr("All Files"), "*.*"}});
    if (!path.empty())
        show_attachment(ui, attach_file(ui.state.database_path, ui.state.current_record_id, path), true);
}

void download(UiContext& ui) {
    const Outcome<StoredAttachment> stored =
        stored_attachment(ui.state.database_path, ui.state.current_record_id);
    if (!stored)
        return show_message_box(ui, stored);
    const std::string path = ui.platform.dialogs.save_file(
        tr("Save Attachment As"), stored.value().proposed_name, {{tr("All Files"), "*.*"}});
    if (!path.empty())
        show_message_box(ui, write_attachment(ui.state.database_path, stored.value().bytes, path));
}

} // namespace

void add_exchange_commands(UiContext& ui, CommandTable& table) {
    table.menu[commands::ImportScanCsv] = [&ui](const Event&) { import_scan(ui); };
    table.menu[commands::ExportCsv] = guarded_file_command(ui, csv_export);
    table.menu[commands::ExportJson] = guarded_file_command(ui, json_export);
    table.menu[commands::BackupDatabase] = guarded_file_command(ui, backup);
    table.menu[commands::ImportTessarollExport] = [&ui](const Event&) { import_tessaroll_export(ui); };
    table.menu[commands::RestoreFromBackup] = [&ui](const Event&) { restore_from_backup(ui); };
    table.menu[commands::MergeAnotherCopy] = [&ui](const Event&) { merge_another_copy(ui); };
    table.menu[commands::ShowMergeConflicts] = [&ui](const Event&) { show_merge_conflicts_window(ui); };

    table.control[ids::AttachButton] = [&ui](const Event&) {
        attach(ui);
        refresh_all_licenses(ui);
    };
    table.control[ids::DetachButton] = [&ui](const Event&) {
        show_attachment(ui, detach_file(ui.state.database_path, ui.state.current_record_id), false);
        refresh_all_licenses(ui);
    };
    table.control[ids::DownloadButton] = [&ui](const Event&) {
        if (gate_allows(ui))
            download(ui);
    };
}

} // namespace tessaroll
