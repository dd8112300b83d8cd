/*
 * Builds the main window's menu bar as three menus. It then raises the application, makes
 * MainWindow key, sets which commands are enabled and ticks the Touch ID item from the saved
 * state. Two parts depend on conditions: the Touch ID item is added only when platform
 * authentication is available, and the update check only when the state's update_check is set.
 * update_menu_enabling can also be called on its own, so the enabling can be rerun after the
 * licence list changes.
 */
#include "ui/menus.h"

#include "base/translation.h"
#include "ui/main_window.h"
#include "ui/main_window_ids.h"

namespace tessaroll {

namespace {

// Commands that act on listed licences; update_menu_enabling enables them only while LicenseList
// has a row. RestoreFromBackup is not in this list, so it stays enabled.
constexpr int items_needing_rows[] = {
    commands::ShowAnalytics, commands::ExportCsv,   commands::ExportJson,       commands::BackupDatabase,
    commands::DeleteAll,     commands::ShowExpired, commands::ShowExpiringSoon, commands::RenewLicense};

} // namespace

void build_menus(UiContext& ui) {
    Controls& c = ui.controls;
    // TRANSLATORS: the first menu's title: the application's name.
    c.add_menu(menus::Application, tr("Tessaroll"));
    c.add_menu_item(menus::Application, commands::About, tr("About Tessaroll"));
    c.add_menu_separator(menus::Application);
    // The only item in the application menu with a key chord.
    c.add_menu_item(menus::Application, commands::Quit, tr("Quit Tessaroll"), keys::Quit);

    // TRANSLATORS: the menu of files: imports, exports, backups.
    c.add_menu(menus::File, tr("File"));
    c.add_menu_item(menus::File, commands::ImportScanCsv, tr("Import from a Pellon App Scan CSV..."));
    c.add_menu_item(menus::File, commands::ImportTessarollExport, tr("Import Tessaroll CSV or JSON..."));
    c.add_menu_separator(menus::File);
    c.add_menu_item(menus::File, commands::ExportCsv, tr("Export Licenses as a CSV..."));
    c.add_menu_item(menus::File, commands::ExportJson, tr("Export Licenses as JSON..."));
    c.add_menu_separator(menus::File);
    c.add_menu_item(menus::File, commands::BackupDatabase, tr("Export the License Database..."));
    // Always enabled: a damaged register may list nothing.
    c.add_menu_item(menus::File, commands::RestoreFromBackup, tr("Restore from Backup..."));
    c.add_menu_item(menus::File, commands::MergeAnotherCopy, tr("Merge Another Copy..."));
    c.add_menu_item(menus::File, commands::ShowMergeConflicts, tr("Merge Conflicts..."));
    c.add_menu_item(menus::File, commands::SyncFolder, tr("Sync Folder..."));
    c.add_menu_separator(menus::File);
    c.add_menu_item(menus::File, commands::DeleteAll, tr("Delete all Licenses from the Database..."));

    c.add_menu(menus::Housekeeping, tr("Housekeeping"));
    // The Touch ID item and its separator are added only when authentication is available, so the
    // positions of the items below shift from one machine to another.
    if (ui.platform.auth.available()) {
        c.add_menu_item(menus::Housekeeping, commands::UseTouchId, tr(touch_id_menu_text));
        c.add_menu_separator(menus::Housekeeping);
    }
    c.add_menu_item(menus::Housekeeping, commands::ShowAnalytics, tr("Show License Analytics..."),
                    keys::Analytics);
    c.add_menu_item(menus::Housekeeping, commands::ShowExpired, tr("Show Expired Licenses..."),
                    keys::Expired);
    c.add_menu_item(menus::Housekeeping, commands::ShowExpiringSoon, tr("Show Licenses Expiring Soon..."),
                    keys::ExpiringSoon);
    c.add_menu_separator(menus::Housekeeping);
    c.add_menu_item(menus::Housekeeping, commands::UserGuide, tr("Read the Tessaroll User Guide"),
                    keys::UserGuide);
    // The separator and Check for Updates are added only when update_check is set in the state.
    if (ui.state.update_check) {
        c.add_menu_separator(menus::Housekeeping);
        c.add_menu_item(menus::Housekeeping, commands::CheckForUpdates, tr("Check for Updates"));
    }
    // Last, so that the items before keep their places and their keys.
    c.add_menu_separator(menus::Housekeeping);
    c.add_menu_item(menus::Housekeeping, commands::RenewLicense, tr("Renew License..."));
    c.add_menu_item(menus::Housekeeping, commands::ShowSpending, tr("Show Spending..."));
    c.add_menu_item(menus::Housekeeping, commands::ShowCurrencies, tr("Currencies..."));

    ui.platform.services.bring_to_front();
    c.make_key_window(window_ids::MainWindow);
    // The enabling and the Touch ID tick run last, once all the items they name exist.
    update_menu_enabling(ui);
    c.set_menu_item_checked(commands::UseTouchId, ui.state.touch_id);
}

// Reads LicenseList's row count at call time: zero rows disables all eight commands, and one or
// more enables them all.
void update_menu_enabling(UiContext& ui) {
    const bool has_rows = ui.controls.item_count(ids::LicenseList) > 0;
    for (int command : items_needing_rows)
        ui.controls.set_menu_item_enabled(command, has_rows);
}

} // namespace tessaroll
