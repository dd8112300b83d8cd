#pragma once

#include "base/outcome.h"
#include "exchange/sync_snapshot.h"
#include "store/register_merge.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

// The file a machine writes into the sync folder: "tessaroll-<device id>.tsrsync".
std::string snapshot_name(const std::string& device);

// Whether NAME, in a sync folder, is a snapshot or a copy a sync program left of one
// ("*.sync-conflict-*", "conflicted copy", a "(1)" suffix); hidden files are ours or the sync
// program's files in the making.
bool is_snapshot_name(const std::string& name);

// What the other machines' snapshots in FOLDER look like (names, sizes, times), this machine's
// snapshot OWN left out: cheap to take, and different once another snapshot arrived or changed.
std::string other_snapshots_stamp(const std::string& folder, const std::string& own);

// The device id of the register at DATABASE_PATH; refused when it has none.
Outcome<std::string> register_device_id(const std::string& database_path);

// The stretchings of the folder's snapshots, this machine's first, each once; none in a folder
// without snapshots. A passphrase changed on another machine shows as a second one.
std::vector<SnapshotKdf> folder_kdfs(const std::string& folder, const std::string& device);

// Whether KEY opens the snapshots of FOLDER stretched as it is (true when there are none).
bool key_fits_folder(const std::string& folder, const SyncKey& key);

enum class SyncedState { merged, unchanged, refused };

// One other snapshot in the folder, and what the round did with it.
struct SyncedFile {
    std::string name;
    SyncedState state = SyncedState::unchanged;
    std::string why; // why it was refused
    MergeReport report;
};

struct SyncRound {
    std::string snapshot; // this machine's snapshot
    bool written = false; // false: the register had not changed since it was last written
    std::vector<SyncedFile> files;
    int licenses = 0;
    int conflicts() const;
    bool brought_changes() const;
};

// The key for a snapshot stretched as KDF; null when there is none (another passphrase).
using SyncKeyFor = std::function<const SyncKey*(const SnapshotKdf&)>;

// One round: merges every other snapshot of FOLDER whose content changed since this register last
// merged it (decrypted into a private owner-only file, never opened where it lies), then writes
// this machine's snapshot under KEY when the register changed since it was last written or the
// file is not as it was left. A snapshot that is refused merges nothing and is tried again next
// round. Failed when the register cannot be read or the folder not written.
Outcome<SyncRound> sync_round(const std::string& database_path, const std::string& folder, const SyncKey& key,
                              const SyncKeyFor& key_for);

// The sync program that manages a folder above PATH, named with its marker ("Syncthing
// (/home/u/Sync/.stfolder)"); nothing when none does.
std::optional<std::string> sync_program_managing(const std::string& path);

// What start-up and the command line say once when the register lies in such a folder.
std::string synced_register_warning(const std::string& program);

} // namespace tessaroll
