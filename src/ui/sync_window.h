#pragma once

#include "platform/keyring.h"
#include "ui/dispatch.h"
#include "ui/sync_worker.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>

namespace tessaroll {

namespace window_ids {
inline constexpr int SyncFolderWindow = 12;
} // namespace window_ids

namespace ids {
inline constexpr int SyncStatusLabel = 1700;
inline constexpr int SyncFolderLabel = 1701;
inline constexpr int SyncFolderField = 1702;
inline constexpr int SyncFolderHint = 1703;
inline constexpr int SyncPassphraseLabel = 1704;
inline constexpr int SyncPassphraseField = 1705;
inline constexpr int SyncAgainLabel = 1706;
inline constexpr int SyncAgainField = 1707;
inline constexpr int SyncNewLabel = 1708;
inline constexpr int SyncNewField = 1709;
inline constexpr int SyncNewAgainLabel = 1710;
inline constexpr int SyncNewAgainField = 1711;
inline constexpr int SyncChangeButton = 1712;
inline constexpr int SyncLastLabel = 1713;
inline constexpr int SyncReportButton = 1714;
inline constexpr int SyncCancelButton = 1715;
inline constexpr int SyncOkButton = 1716;
} // namespace ids

// The custom event that says a sync round ended beside the window.
inline constexpr int sync_round_done_event = 69620;

// The window's side of the sync folder: the keyring, the rounds beside the window, the key in
// use, and what the last round left to tell.
struct SyncSession {
    Keyring& keyring;
    SyncWorker& worker;
    std::optional<SyncKey> key{};
    std::string folder{};
    std::string last_report{};
    std::string last_changes{}; // the report of the last round that merged something, with its time
    std::string status{};
    std::set<std::string> told{}; // refusals shown once
};

// File > "Sync Folder...": names or clears the folder, asks its passphrase the first time on this
// machine (its key is then kept in the keyring), changes the passphrase, shows the last report.
void show_sync_folder_window(UiContext& ui, SyncSession& sync);

// A round's end: the status line, the report, a refusal told once, a notification when another
// machine's changes came in; the list follows them.
void take_sync_round(UiContext& ui, SyncSession& sync);

// The status line under the list, the menu item and the round's event; the rounds start when the
// preference names a folder whose key the keyring holds.
void add_sync_commands(UiContext& ui, CommandTable& table, SyncSession& sync);

// At quit: one last round, waited for at most LIMIT.
void end_sync_rounds(SyncSession& sync, std::chrono::milliseconds limit);

} // namespace tessaroll
