/*
 * Manages the sync folder setting and the results of the worker's sync rounds. At startup,
 * add_sync_commands puts a hidden status label on the main window and registers the menu command
 * and the round-done handler. It also restarts the worker when the saved folder has a remembered
 * key. show_sync_folder_window is a modal dialog: OK checks the folder, gets its key, saves the
 * preference and starts the worker, while Change Passphrase hands a new passphrase to the worker.
 * take_sync_round takes each finished round and updates the status line, the report texts and the
 * told set shared in SyncSession.
 */
#include "ui/sync_window.h"

#include "base/text.h"
#include "base/translation.h"
#include "exchange/sync_keys.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"
#include "ui/register_follow.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace tessaroll {

namespace {

// The settings key for the folder path. An empty value means no syncing.
constexpr const char* folder_preference = "SyncFolder";
constexpr const char* title = N_("Sync Folder");
constexpr int window_width = 560;
constexpr int window_height = 330;

Message sync_failure(const std::string& text) {
    return {.title = tr(title), .text = text, .kind = MessageKind::failure};
}

// The label sits 2 pixels lower so it lines up with the 24-high field. A field with width 0 gets
// the default 370, reaching x 540 from 170.
void add_row(Controls& c, int label, const char* text, int y, ControlSpec field) {
    c.create(window_ids::SyncFolderWindow,
             {.kind = ControlKind::label, .id = label, .rect = {20, y + 2, 140, 20}, .text = text});
    field.rect = {170, y, field.rect.width == 0 ? 370 : field.rect.width, 24};
    field.label = label;
    c.create(window_ids::SyncFolderWindow, field);
}

// The height of 0 does not matter, because add_row replaces the rect and keeps only the width of
// 220.
ControlSpec masked(int id) {
    return {.kind = ControlKind::masked_field, .id = id, .rect = {0, 0, 220, 0}};
}

ControlSpec push(int id, Rect rect, const char* text) {
    return {.kind = ControlKind::push_button, .id = id, .rect = rect, .text = text};
}

void build_sync_window(UiContext& ui, const SyncSession& sync) {
    Controls& c = ui.controls;
    const int w = window_ids::SyncFolderWindow;
    // TRANSLATORS: the label of the sync folder's path.
    add_row(c, ids::SyncFolderLabel, tr("Folder"), 16,
            {.kind = ControlKind::text_field, .id = ids::SyncFolderField, .text = sync.folder});
    c.create(w, {.kind = ControlKind::label,
                 .id = ids::SyncFolderHint,
                 .rect = {170, 44, 370, 36},
                 .text = tr("An encrypted snapshot of the register goes there; a sync program carries it. "
                            "Empty: no syncing."),
                 .small = true});
    add_row(c, ids::SyncPassphraseLabel, tr("Passphrase"), 86, masked(ids::SyncPassphraseField));
    // TRANSLATORS: a label: the passphrase once more, asked for a folder without snapshots.
    add_row(c, ids::SyncAgainLabel, tr("Again (new folder)"), 118, masked(ids::SyncAgainField));
    add_row(c, ids::SyncNewLabel, tr("New passphrase"), 162, masked(ids::SyncNewField));
    add_row(c, ids::SyncNewAgainLabel, tr("New passphrase again"), 194, masked(ids::SyncNewAgainField));
    c.create(w, push(ids::SyncChangeButton, {400, 192, 140, 28}, tr("Change Passphrase")));
    // Changing the passphrase is offered only while a key is in use.
    c.set_enabled(ids::SyncChangeButton, sync.key.has_value());
    c.create(w, {.kind = ControlKind::label,
                 .id = ids::SyncLastLabel,
                 .rect = {20, 236, 520, 20},
                 .text = sync.status.empty() ? std::string(tr("No sync round yet.")) : sync.status});
    // TRANSLATORS: a button that shows the last sync round's report.
    c.create(w, push(ids::SyncReportButton, {20, 284, 140, 30}, tr("Last Report")));
    c.create(w, push(ids::SyncCancelButton, {330, 284, 100, 30}, tr("Cancel")));
    c.create(w, push(ids::SyncOkButton, {440, 284, 100, 30}, tr("OK")));
    c.set_default_button(w, ids::SyncOkButton);
}

std::string syncing_status(const std::string& folder) {
    // TRANSLATORS: a status line; %1 is the sync folder's path.
    return fill(tr("Syncing with %1..."), {folder});
}

// The status is also stored in the session, so a reopened dialog shows it in its last-status
// label. An empty status hides the main window's label.
void show_status(UiContext& ui, SyncSession& sync, const std::string& status) {
    sync.status = status;
    ui.controls.set_text(ids::SyncStatusLabel, status);
    ui.controls.set_visible(ids::SyncStatusLabel, !status.empty());
}

bool inside_folder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Resolves links in the parts that exist, and ignores errors. The database's directory is
    // compared with the folder.
    const std::string parent = fs::weakly_canonical(fs::path(path), ignored).parent_path();
    const std::string root = fs::weakly_canonical(fs::path(folder), ignored);
    // The added "/" keeps the folder /data/sync from matching a database in /data/sync2. A
    // database in /data/sync/sub counts as inside.
    return parent == root || parent.starts_with(root + "/");
}

// Starting the worker with no job stops the rounds. The key, the folder and the saved preference
// are cleared, and the status label is hidden.
void stop_syncing(UiContext& ui, SyncSession& sync) {
    sync.worker.start(std::nullopt);
    sync.key.reset();
    sync.folder.clear();
    ui.platform.settings.write_text(folder_preference, "");
    ui.platform.settings.sync();
    show_status(ui, sync, "");
}

// The folder's key: from the passphrase typed (twice for a folder without snapshots), else the
// one in use for this folder, else the keyring's.
Outcome<SyncKey> chosen_key(UiContext& ui, const SyncSession& sync, const std::string& folder,
                            const std::string& device) {
    // Without a typed passphrase, the key in use counts only when the folder is the same one.
    const std::string words = ui.controls.text(ids::SyncPassphraseField);
    if (words.empty()) {
        if (sync.key && sync.folder == folder)
            return *sync.key;
        if (std::optional<SyncKey> key = remembered_folder_key(sync.keyring, folder, device))
            return *key;
        return refusal(
            sync_failure(tr("Enter the passphrase of the sync folder (on the first machine: choose "
                            "one, and type it twice).\n")));
    }
    // A folder with no key-derivation data from folder_kdfs is treated as new, so the passphrase
    // must be typed twice and both copies must match.
    if (folder_kdfs(folder, device).empty() && ui.controls.text(ids::SyncAgainField) != words)
        return refusal(sync_failure(tr("This folder holds no snapshot yet: type the new passphrase twice, "
                                       "the same both times.\n")));
    Outcome<SyncKey> key = folder_key_from_passphrase(words, folder, device);
    if (!key)
        return refusal(sync_failure(tr("The passphrase is wrong for this sync folder; nothing was merged or "
                                       "written.\n")));
    return key;
}

// OK: the folder and its key in use from now on; false, told, when they cannot be.
bool apply_sync_folder(UiContext& ui, SyncSession& sync) {
    // A blank folder field means stop syncing. That counts as success, so the dialog closes.
    std::string folder = trim_spaces(ui.controls.text(ids::SyncFolderField));
    if (folder.empty()) {
        stop_syncing(ui, sync);
        return true;
    }
    std::error_code error;
    // Makes the path absolute and normal, then drops a trailing slash other than the root's. With
    // /home/u as the current directory, "sync/" becomes "/home/u/sync".
    folder = std::filesystem::absolute(folder, error).lexically_normal().string();
    if (!folder.empty() && folder.back() == '/' && folder.size() > 1)
        folder.pop_back();
    if (!std::filesystem::is_directory(folder, error))
        return show_message_box(
                   ui,
                   // TRANSLATORS: %1 is the folder's path.
                   sync_failure(fill(tr("The sync folder must be a folder that exists:\n%1\n"), {folder}))),
               false;
    if (inside_folder(ui.state.database_path, folder))
        return show_message_box(ui, sync_failure(tr("The license database lies in this folder itself; choose "
                                                    "another folder, or keep the database elsewhere.\n"))),
               false;
    // Without a device id no key can be chosen, and the reason is shown as the refusal.
    const Outcome<std::string> device = register_device_id(ui.state.database_path);
    const Outcome<SyncKey> key = device
                                     ? chosen_key(ui, sync, folder, device.value())
                                     : Outcome<SyncKey>(refusal(sync_failure(device.reason().text + "\n")));
    if (!key)
        return show_message_box(ui, key), false;
    const std::string words = ui.controls.text(ids::SyncPassphraseField);
    // Only a typed passphrase puts the key into the keyring, under its salt, for startup to find
    // again.
    if (!words.empty())
        sync.keyring.keep_sync_key(salt_hex(key.value().kdf), sync_key_hex(key.value()));
    ui.platform.settings.write_text(folder_preference, folder);
    // A failure to save the preference is shown, but syncing still starts for this session.
    if (!ui.platform.settings.sync())
        // TRANSLATORS: %1 is the settings file's path.
        show_message_box(ui, sync_failure(fill(tr("The sync folder could not be remembered in %1\n"),
                                               {ui.platform.settings.location()})));
    sync.key = key.value();
    sync.folder = folder;
    // The passphrase goes to the worker only when it was typed in this dialog.
    sync.worker.start(SyncJob{ui.state.database_path, folder, key.value(),
                              words.empty() ? std::nullopt : std::optional(words)});
    show_status(ui, sync, syncing_status(folder));
    return true;
}

// Change Passphrase: the next round writes this machine's snapshot under the new one.
bool ask_passphrase_change(UiContext& ui, SyncSession& sync) {
    const std::string fresh = ui.controls.text(ids::SyncNewField);
    // An empty or mismatched new passphrase keeps the dialog open. The worker makes the change,
    // and take_sync_round stores the new key.
    if (fresh.empty() || fresh != ui.controls.text(ids::SyncNewAgainField))
        return show_message_box(ui,
                                sync_failure(tr("Type the new passphrase twice, the same both times.\n"))),
               false;
    sync.worker.change_passphrase(fresh);
    show_status(ui, sync, tr("Changing the passphrase..."));
    return true;
}

// The last round's report; after a quiet one, also the last that merged something.
void show_last_report(UiContext& ui, const SyncSession& sync) {
    std::string text =
        sync.last_report.empty() ? std::string(tr("No sync round has ended yet.\n")) : sync.last_report;
    // last_changes ends with the report of its round, so it is added only when the last report
    // differs from it, and never twice.
    if (!sync.last_changes.empty() && sync.last_changes.find(sync.last_report) == std::string::npos)
        text += "\n" + sync.last_changes;
    show_message_box(ui, Message{.title = tr("Last Sync Report"), .text = text});
}

// Waits for OK, Cancel or Change Passphrase; the report is shown on the way.
void run_sync_window(UiContext& ui, SyncSession& sync) {
    for (;;) {
        const Event event = wait_for(ui.controls, [](const Event& e) {
            return (e.kind == EventKind::control &&
                    (e.id == ids::SyncOkButton || e.id == ids::SyncCancelButton ||
                     e.id == ids::SyncChangeButton || e.id == ids::SyncReportButton)) ||
                   (e.kind == EventKind::close && e.window == window_ids::SyncFolderWindow);
        });
        // Cancel and the window's close button leave without applying anything.
        if (event.kind != EventKind::control || event.id == ids::SyncCancelButton)
            return;
        // The report keeps the dialog open. OK or Change Passphrase leaves only when it succeeds,
        // and otherwise the key returns to the dialog after the message box.
        if (event.id == ids::SyncReportButton)
            show_last_report(ui, sync);
        else if (event.id == ids::SyncChangeButton ? ask_passphrase_change(ui, sync)
                                                   : apply_sync_folder(ui, sync))
            return;
        ui.controls.make_key_window(window_ids::SyncFolderWindow);
    }
}

std::string clock_time(std::int64_t ms) {
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm local{};
    // Stays empty if localtime_r fails.
    char text[32] = "";
    if (localtime_r(&seconds, &local) != nullptr)
        std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// For example, a round at 14:05 with 2 conflicts and 1 refused file reads "Synced 14:05, 2
// conflicts, 1 not merged".
std::string round_status(UiContext& ui, const SyncRound& round) {
    int refused = 0;
    for (const SyncedFile& file : round.files)
        refused += file.state == SyncedState::refused ? 1 : 0;
    const std::string time = clock_time(ui.platform.facts.now_ms());
    const auto conflicts = static_cast<unsigned long>(round.conflicts());
    std::string status;
    if (conflicts == 0)
        // TRANSLATORS: a status line; %1 is the time of day, such as 14:05.
        status = fill(tr("Synced %1, no conflicts"), {time});
    else
        // TRANSLATORS: a status line; %1 is the time of day, %2 the number of conflicts.
        status = fill(trn("Synced %1, %2 conflicts", "Synced %1, %2 conflicts", conflicts),
                      {time, std::to_string(conflicts)});
    if (refused > 0)
        // TRANSLATORS: %1 is the status line so far ("Synced 14:05, no conflicts"), %2 a count of snapshots.
        status = fill(trn("%1, %2 not merged", "%1, %2 not merged", static_cast<unsigned long>(refused)),
                      {status, std::to_string(refused)});
    return status;
}

// A refusal is told once: the next rounds try again quietly.
void tell_once(UiContext& ui, SyncSession& sync, const std::string& key, const std::string& text) {
    // insert returns false for a key already told, so that message is skipped. Keys last for the
    // session.
    if (sync.told.insert(key).second)
        show_message_box(ui, sync_failure(text));
}

void tell_round(UiContext& ui, SyncSession& sync, const SyncDone& done) {
    const SyncRound& round = done.round.value();
    // The report is replaced every round, while last_changes changes only in rounds where some
    // file merged.
    sync.last_report = sync_round_text(done.folder, round);
    show_status(ui, sync, round_status(ui, round));
    const bool merged = std::any_of(round.files.begin(), round.files.end(),
                                    [](const SyncedFile& file) { return file.state == SyncedState::merged; });
    if (merged)
        sync.last_changes =
            // TRANSLATORS: %1 is the time of day; the round's report follows on the next lines.
            fill(tr("The last round that merged, at %1:\n"), {clock_time(ui.platform.facts.now_ms())}) +
            sync.last_report;
    for (const SyncedFile& file : round.files)
        if (file.state == SyncedState::refused)
            tell_once(
                ui, sync, file.name + "\n" + file.why,
                // TRANSLATORS: %1 is the snapshot's file name, %2 the reason it was refused.
                fill(tr("The snapshot %1 in the sync folder was not merged: nothing of it was taken.\n%2\n"),
                     {file.name, file.why}));
    // The register is reloaded first, and then a notification counts added, updated, deleted and
    // revived licences across all files. Clicking it brings the main window forward.
    if (round.brought_changes()) {
        follow_register_changes(ui);
        int changed = 0;
        for (const SyncedFile& file : round.files)
            changed += int(file.report.added.size() + file.report.updated.size() +
                           file.report.deleted.size() + file.report.revived.size());
        ui.platform.services.notify(
            tr("Tessaroll: changes from another machine"),
            // TRANSLATORS: %1 is the number of licences changed, %2 the number of conflicts.
            fill(trn("%1 licenses changed in the last sync round; %2 conflicts.",
                     "%1 licenses changed in the last sync round; %2 conflicts.",
                     static_cast<unsigned long>(changed)),
                 {std::to_string(changed), std::to_string(round.conflicts())}),
            [&ui] { make_main_window_key(ui); });
    }
}

} // namespace

void show_sync_folder_window(UiContext& ui, SyncSession& sync) {
    const int main_window = window_ids::MainWindow;
    if (!ui.controls.open_window({.id = window_ids::SyncFolderWindow,
                                  .width = window_width,
                                  .height = window_height,
                                  .title = tr(title),
                                  .parent = main_window,
                                  .minimise_button = false}))
        return;
    build_sync_window(ui, sync);
    ui.controls.set_window_enabled(main_window, false);
    ui.controls.make_key_window(window_ids::SyncFolderWindow);
    ui.controls.set_focus(ids::SyncFolderField);
    run_sync_window(ui, sync);
    ui.controls.close_window(window_ids::SyncFolderWindow);
    ui.controls.set_window_enabled(main_window, true);
    // The main window is made key through make_main_window_key instead of directly.
    make_main_window_key(ui);
}

void take_sync_round(UiContext& ui, SyncSession& sync) {
    std::optional<SyncDone> done = sync.worker.take_done();
    // A round for a folder other than the current one is dropped, such as one finishing after the
    // folder was changed or syncing stopped.
    if (!done || done->folder != sync.folder)
        return;
    // The new key is kept even when the round itself failed.
    if (done->new_key) {
        sync.key = done->new_key;
        sync.keyring.keep_sync_key(salt_hex(done->new_key->kdf), sync_key_hex(*done->new_key));
        show_message_box(ui, Message{.title = tr(title), .text = passphrase_changed_text(sync.folder)});
    }
    if (done->round)
        return tell_round(ui, sync, *done);
    // TRANSLATORS: a status line; %1 is the time of day, such as 14:05.
    show_status(ui, sync, fill(tr("Sync failed at %1"), {clock_time(ui.platform.facts.now_ms())}));
    // After a failure, the report holds the reason, and each distinct reason text is told once.
    sync.last_report = done->round.reason().text + "\n";
    tell_once(ui, sync, done->round.reason().text,
              // TRANSLATORS: %1 is the reason the round failed.
              fill(tr("The sync round failed; nothing was merged:\n%1\n"), {done->round.reason().text}));
}

void add_sync_commands(UiContext& ui, CommandTable& table, SyncSession& sync) {
    // Created hidden. show_status shows it when there is a status.
    ui.controls.create(window_ids::MainWindow, {.kind = ControlKind::label,
                                                .id = ids::SyncStatusLabel,
                                                .rect = {20, 678, 270, 20},
                                                .small = true,
                                                .visible = false});
    table.menu[commands::SyncFolder] = [&ui, &sync](const Event&) { show_sync_folder_window(ui, sync); };
    table.custom[sync_round_done_event] = [&ui, &sync](const Event&) { take_sync_round(ui, sync); };
    const std::string folder = ui.platform.settings.read_text(folder_preference).value_or("");
    // An empty or unreadable preference leaves syncing off.
    if (folder.empty() || folder == unreadable_value)
        return;
    sync.folder = folder;
    const Outcome<std::string> device = register_device_id(ui.state.database_path);
    if (device)
        sync.key = remembered_folder_key(sync.keyring, folder, device.value());
    // Without a remembered key the folder is kept but no round starts, and the status points to
    // the dialog.
    if (!sync.key)
        // TRANSLATORS: a status line; the menu and item named must be those of the File menu.
        return show_status(ui, sync, tr("Sync: enter the passphrase (File > Sync Folder...)"));
    sync.worker.start(SyncJob{ui.state.database_path, folder, *sync.key, std::nullopt});
    show_status(ui, sync, syncing_status(folder));
}

void end_sync_rounds(SyncSession& sync, std::chrono::milliseconds limit) {
    // The limit is passed to the worker's final round.
    sync.worker.final_round(limit);
}

} // namespace tessaroll
