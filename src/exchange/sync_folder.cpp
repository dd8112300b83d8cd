/*
 * Keeps a register in step with other machines through a shared folder of encrypted snapshots, one
 * file per device. sync_round opens the register and passes each other snapshot to sync_file,
 * which skips a file whose size and time, or else content hash, match what was remembered, and
 * otherwise decrypts it into a private folder and merges it. refresh_own_snapshot then rewrites
 * this machine's snapshot only when the register or that file has moved. The per-file records live
 * in the register under a key hashed from folder and name. Snapshots are written to a hidden
 * temporary file, fsynced and renamed into place.
 */
#include "exchange/sync_folder.h"

#include "base/file_handles.h"
#include "base/translation.h"
#include "exchange/output_file.h"
#include "store/change_stamps.h"
#include "store/connection.h"
#include "store/database_copy.h"
#include "store/merge_source.h"
#include "store/records.h"
#include "store/sync_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tessaroll {

namespace {

constexpr std::string_view prefix = "tessaroll-";
constexpr std::string_view suffix = ".tsrsync";

using Remembered = SyncFileState;

// sodium_bin2hex writes a terminating NUL, so the buffer holds two digits per byte plus one, and
// the NUL is popped afterwards; 16 bytes give 32 hex digits.
std::string hex_of(const unsigned char* bytes, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// Hex digits of a hash of the folder and the name.
std::string file_key(const std::string& folder, const std::string& name) {
    // The NUL between folder and name keeps pairs such as "a" with "bc" and "ab" with "c" from
    // hashing alike.
    const std::string both = folder + '\0' + name;
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(both.data()), both.size(),
                       nullptr, 0);
    return hex_of(hash, sizeof hash);
}

std::optional<Remembered> remembered(const Connection& connection, const std::string& folder,
                                     const std::string& name) {
    return remembered_sync_file(connection, file_key(folder, name));
}

bool remember(Connection& connection, const std::string& folder, const std::string& name,
              const Remembered& r) {
    return remember_sync_file(connection, file_key(folder, name), r);
}

std::string mtime_text(const struct stat& status) {
    // Nanoseconds since the epoch as decimal text, so two writes within the same second still
    // differ; it is compared as text with the remembered value.
    return std::to_string(std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
}

// A private folder for clear bytes: the user's runtime folder (memory, owner-only) when there is one.
struct PrivateFolder {
    std::string path;
    PrivateFolder() {
        // Only an absolute XDG_RUNTIME_DIR is used, else the system temp folder. mkdtemp creates a
        // new owner-only folder and fills in the X's; on failure path stays empty, which every
        // caller checks, and the destructor removes the folder with all it holds.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string base =
            runtime != nullptr && *runtime == '/' ? runtime : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/tessaroll-sync-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

Failure failed_because(const std::string& what) {
    return failure({.text = what});
}

std::optional<std::string> content_hash(int fd) {
    crypto_generichash_state state;
    // A 32-byte generic hash of the file read from the descriptor's current position in 64 KiB
    // blocks; a read interrupted by a signal is retried, any other read error gives nothing with
    // errno left set.
    crypto_generichash_init(&state, nullptr, 0, 32);
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crypto_generichash_update(&state, buffer.data(), std::size_t(n));
    }
    unsigned char hash[32];
    crypto_generichash_final(&state, hash, sizeof hash);
    return hex_of(hash, sizeof hash);
}

std::vector<std::string> snapshot_names(const std::string& folder) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get()))
        if (is_snapshot_name(entry->d_name))
            names.emplace_back(entry->d_name);
    // Sorted so that the same folder always yields the same order, whatever readdir returns;
    // other_snapshots_stamp relies on this to produce equal text for an unchanged folder.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<SnapshotKdf> kdf_of(const std::string& path) {
    // Reads only the fixed-size header; a file that cannot be opened, is shorter than the header
    // or has an unreadable header gives nothing rather than an error.
    const FileDescriptor fd = open_regular_file(path);
    if (!fd.is_open())
        return std::nullopt;
    const std::optional<std::string> header = read_exactly(fd.get(), snapshot_header_size);
    if (!header)
        return std::nullopt;
    const Outcome<SnapshotKdf> kdf = read_snapshot_kdf(*header);
    return kdf ? std::optional(kdf.value()) : std::nullopt;
}

// The snapshot at FD decrypted into a private file and merged into TARGET.
Outcome<MergeReport> merge_snapshot(Connection& target, int fd, const SyncKeyFor& key_for) {
    // The descriptor may already have been read to its end by content_hash, so it is rewound
    // before the header is read, and again before decryption reads the whole file from the start.
    lseek(fd, 0, SEEK_SET);
    const std::optional<std::string> header = read_exactly(fd, snapshot_header_size);
    const Outcome<SnapshotKdf> kdf = read_snapshot_kdf(header.value_or(""));
    if (!kdf)
        return kdf.failure();
    // A stretching that no known passphrase covers gives a null key; both this and a key that does
    // not fit are reported as a conflict, and sync_file turns that into a refused file, retried
    // next round.
    const SyncKey* key = key_for(kdf.value());
    // After a change of passphrase on one machine, the others' snapshots meet this until they change too.
    if (key == nullptr || !snapshot_key_fits(*header, *key))
        return refusal(std::nullopt,
                       {.problem = Problem::conflict,
                        .text = tr("it is encrypted with another passphrase (or its header was "
                                   "changed); when the passphrase "
                                   "was changed on one machine, enter the new one on the others "
                                   "(File > Sync Folder..., or tessaroll-cli sync "
                                   "--change-passphrase)")});
    PrivateFolder scratch;
    if (scratch.path.empty())
        return failed_because(fill(tr("no private folder: %1"), {std::strerror(errno)}));
    const std::string clear = scratch.path + "/snapshot.db";
    // O_EXCL with mode 0600 in the fresh private folder makes the clear file new and readable only
    // by its owner; out and source are destroyed before scratch, which then removes the clear
    // copy.
    const FileDescriptor out(::open(clear.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.is_open())
        return failed_because(std::strerror(errno));
    lseek(fd, 0, SEEK_SET);
    const Outcome<> opened = decrypt_snapshot(fd, out.get(), *key);
    if (!opened)
        return opened.failure();
    Outcome<std::optional<Connection>> source = open_merge_source(clear);
    if (!source)
        return source.failure();
    return merge_register(target, *source.value(), false, [] { return Outcome<>(); });
}

// One other snapshot: passed over when its size and time or its content are as last merged.
SyncedFile sync_file(Connection& target, const std::string& folder, const std::string& name,
                     const SyncKeyFor& key_for) {
    // Each path returns file: unchanged when size and time match, merged when the content differs,
    // refused with a reason when the file cannot be opened, hashed or merged.
    SyncedFile file;
    file.name = name;
    const auto refuse = [&](const std::string& why) {
        file.state = SyncedState::refused;
        file.why = why;
        return file;
    };
    std::string why;
    const FileDescriptor fd = open_regular_file(folder + "/" + name, &why);
    struct stat status {};
    if (!fd.is_open() || fstat(fd.get(), &status) != 0)
        return refuse(why.empty() ? std::strerror(errno) : why);
    const std::optional<Remembered> last = remembered(target, folder, name);
    Remembered now{std::to_string(status.st_size), mtime_text(status), {}, {}, {}};
    // Equal size and time skip even the hash: a file with the same byte count and the same
    // nanosecond time as last round is not read at all.
    if (last && last->size == now.size && last->mtime == now.mtime)
        return file;
    const std::optional<std::string> hash = content_hash(fd.get());
    if (!hash)
        return refuse(std::strerror(errno));
    now.hash = *hash;
    // A new time with an unchanged hash, such as a file touched but not changed, merges nothing,
    // yet its new size and time are still remembered so the next round skips it cheaply.
    if (!last || last->hash != now.hash) {
        Outcome<MergeReport> merged = merge_snapshot(target, fd.get(), key_for);
        if (!merged)
            return refuse(merged.reason().text);
        file.state = SyncedState::merged;
        file.report = std::move(merged.value());
    }
    // Reached only on success: a refused file keeps its old record, so the next round hashes and
    // tries to merge it again.
    remember(target, folder, name, now);
    return file;
}

// The register's bytes sealed straight into OUT_FD: once the write-ahead log is folded into the
// file, a read transaction keeps every checkpoint out of it while its bytes are read through the
// connection's own descriptor. Nothing when the log cannot be folded in (a reader holds it): the
// caller copies instead.
std::optional<Outcome<>> seal_register_bytes(Connection& connection, int out_fd, const SyncKey& key) {
    // Only a checkpoint that ran unblocked and covered the whole log leaves the main file holding
    // every change; anything else returns nothing so that write_snapshot falls back to sealing a
    // copy.
    if (const auto checkpoint = fold_log_into_file(connection);
        !checkpoint || checkpoint->blocked || !checkpoint->whole())
        return std::nullopt;
    if (!begin_reading(connection))
        return std::nullopt;
    SnapshotSealer sealer(out_fd, key);
    const bool read =
        read_database_bytes(connection, [&sealer](std::string_view bytes) { sealer.add(bytes); });
    // The round writes what it remembers after this: no transaction may stay open under it.
    end_reading(connection);
    if (!read)
        return failed_because(fill(tr("the register cannot be read: %1"), {std::strerror(errno)}));
    return sealer.finish();
}

// The register copied consistently (the engine's VACUUM INTO into a private folder), then sealed.
Outcome<> seal_register_copy(Connection& connection, int out_fd, const SyncKey& key) {
    PrivateFolder scratch;
    if (scratch.path.empty())
        return failed_because(fill(tr("no private folder: %1"), {std::strerror(errno)}));
    const std::string copy = scratch.path + "/register.db";
    if (!copy_register_into(connection, copy))
        return failed_because(connection.error_message());
    const FileDescriptor in = open_regular_file(copy);
    if (!in.is_open())
        return failed_because(std::strerror(errno));
    return encrypt_snapshot(in.get(), out_fd, key);
}

// The register encrypted, synced and renamed into place as PATH.
Outcome<> write_snapshot(Connection& connection, const std::string& folder, const std::string& path,
                         const SyncKey& key) {
    // The temporary name begins with a dot, so is_snapshot_name never takes it for a snapshot, and
    // it lies in the same folder as PATH so that rename can replace PATH; "tessaroll-abc.tsrsync"
    // is written first as ".tessaroll-abc.tsrsync.XXXXXX".
    std::string temporary = folder + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
    const FileDescriptor out(mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.is_open())
        return failed_because(std::strerror(errno));
    std::optional<Outcome<>> sealed = seal_register_bytes(connection, out.get(), key);
    // When the direct seal declines, anything it may have written is dropped by truncating and
    // rewinding before the copy is sealed into the same file.
    if (!sealed) {
        if (ftruncate(out.get(), 0) != 0 || lseek(out.get(), 0, SEEK_SET) != 0)
            sealed = failed_because(std::strerror(errno));
        else
            sealed = seal_register_copy(connection, out.get(), key);
    }
    // Each later step runs only if the earlier ones succeeded; a failure at any of them unlinks
    // the temporary file and leaves PATH as it was.
    if (*sealed && fsync(out.get()) != 0)
        sealed = failed_because(std::strerror(errno));
    if (*sealed && rename(temporary.c_str(), path.c_str()) != 0)
        sealed = failed_because(std::strerror(errno));
    if (!*sealed) {
        unlink(temporary.c_str());
        return *sealed;
    }
    sync_folder(folder);
    return {};
}

// Remembered as "CLOCK|MARKER"; older registers remember the marker alone.
std::string marker_part(const std::string& changes) {
    // "17|abc" gives "abc", and a bare "abc" gives "abc" too.
    const std::size_t bar = changes.find('|');
    return bar == std::string::npos ? changes : changes.substr(bar + 1);
}

// This machine's snapshot, unless the register and the file are as they were when it was last
// written. A round that merged nothing and finds the clock where it was reads no stamp at all.
Outcome<bool> refresh_own_snapshot(Connection& connection, const std::string& folder, const std::string& name,
                                   const SyncKey& key, bool merged_changes) {
    const std::string path = folder + "/" + name;
    const std::string clock = register_clock_reading(connection);
    const std::optional<Remembered> last = remembered(connection, folder, name);
    struct stat status {};
    // lstat with S_ISREG makes a missing file or a symbolic link count as not as left, so the
    // snapshot is written anew; a salt other than the key's, as after a passphrase change, forces
    // a rewrite too.
    const bool there = lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const bool file_as_left = last && there && last->salt == salt_hex(key.kdf) &&
                              last->size == std::to_string(status.st_size) &&
                              last->mtime == mtime_text(status);
    // The cheapest case: nothing merged, and the remembered changes begin with the current clock,
    // e.g. clock "42" and remembered "42|m7", so the change marker is never read.
    if (file_as_left && !merged_changes && !clock.empty() && last->changes.starts_with(clock + "|"))
        return false;
    const std::string changes = register_change_marker(connection);
    // The clock moved but the marker is as written: the register's content is unchanged, so only
    // the record's clock is updated, with an empty hash, and no snapshot is written.
    if (file_as_left && marker_part(last->changes) == changes) {
        remember(connection, folder, name, {last->size, last->mtime, "", clock + "|" + changes, last->salt});
        return false;
    }
    const Outcome<> written = write_snapshot(connection, folder, path, key);
    if (!written)
        return written.failure();
    // The record takes the size and time of the renamed file; if stat fails nothing is remembered,
    // so the next round writes the snapshot again.
    if (stat(path.c_str(), &status) == 0)
        remember(connection, folder, name,
                 {std::to_string(status.st_size), mtime_text(status), "", clock + "|" + changes,
                  salt_hex(key.kdf)});
    return true;
}

} // namespace

std::string snapshot_name(const std::string& device) {
    return std::string(prefix) + device + std::string(suffix);
}

bool is_snapshot_name(const std::string& name) {
    // The suffix may appear anywhere after the prefix, so names with text added after ".tsrsync"
    // by a sync program still count as snapshots.
    return name.starts_with(prefix) && name.find(suffix) != std::string::npos;
}

std::string other_snapshots_stamp(const std::string& folder, const std::string& own) {
    std::string stamp;
    for (const std::string& name : snapshot_names(folder)) {
        struct stat status {};
        // One "name/size/mtime" line per other snapshot; a file that cannot be stat'ed is left out
        // of the stamp.
        if (name != own && stat((folder + "/" + name).c_str(), &status) == 0)
            stamp += name + "/" + std::to_string(status.st_size) + "/" + mtime_text(status) + "\n";
    }
    return stamp;
}

Outcome<std::string> register_device_id(const std::string& database_path) {
    return with_connection(database_path, [](Connection& connection) -> Outcome<std::string> {
        std::string device = register_device(connection);
        if (device.empty())
            return refusal(std::nullopt, {.text = tr("the register has no device id yet")});
        return device;
    });
}

std::vector<SnapshotKdf> folder_kdfs(const std::string& folder, const std::string& device) {
    std::vector<SnapshotKdf> kdfs;
    std::vector<std::string> names = snapshot_names(folder);
    // The own snapshot is put first so that its stretching leads; it also appears among the listed
    // names, and the find check keeps each stretching only once.
    names.insert(names.begin(), snapshot_name(device));
    for (const std::string& name : names)
        if (auto kdf = kdf_of(folder + "/" + name);
            kdf && std::find(kdfs.begin(), kdfs.end(), *kdf) == kdfs.end())
            kdfs.push_back(*kdf);
    return kdfs;
}

bool key_fits_folder(const std::string& folder, const SyncKey& key) {
    // Only the first snapshot stretched like KEY decides the answer; snapshots with other
    // stretchings are passed over, and a folder with none stretched like KEY counts as fitting.
    for (const std::string& name : snapshot_names(folder)) {
        const FileDescriptor fd = open_regular_file(folder + "/" + name);
        const std::optional<std::string> header =
            fd.is_open() ? read_exactly(fd.get(), snapshot_header_size) : std::nullopt;
        const Outcome<SnapshotKdf> kdf = read_snapshot_kdf(header.value_or(""));
        if (kdf && kdf.value() == key.kdf)
            return snapshot_key_fits(*header, key);
    }
    return true;
}

int SyncRound::conflicts() const {
    int count = 0;
    for (const SyncedFile& file : files)
        count += int(file.report.conflicts.size());
    return count;
}

bool SyncRound::brought_changes() const {
    return std::any_of(files.begin(), files.end(), [](const SyncedFile& file) {
        // Only merged files whose report changes something count; this is what makes
        // refresh_own_snapshot skip its clock shortcut.
        return file.state == SyncedState::merged && !file.report.changes_nothing();
    });
}

Outcome<SyncRound> sync_round(const std::string& database_path, const std::string& folder, const SyncKey& key,
                              const SyncKeyFor& key_for) {
    Reason why;
    std::optional<Connection> connection = Connection::open(database_path, &why);
    if (!connection)
        return failure(why);
    const std::string device = register_device(*connection);
    if (device.empty())
        return refusal(std::nullopt, {.text = tr("the register has no device id yet")});
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return refusal(std::nullopt, {.text = fill(tr("the sync folder %1 is no folder"), {folder})});
    // The sync-state records must be ready before any file is looked up or remembered.
    if (!prepare_sync_state(*connection))
        return failure(connection->failure());
    SyncRound round;
    round.snapshot = snapshot_name(device);
    // The own snapshot is never merged into its own register; the others are merged in sorted name
    // order.
    for (const std::string& name : snapshot_names(folder))
        if (name != round.snapshot)
            round.files.push_back(sync_file(*connection, folder, name, key_for));
    // Written after every merge, so this machine's snapshot carries what the round just brought
    // in.
    const Outcome<bool> written =
        refresh_own_snapshot(*connection, folder, round.snapshot, key, round.brought_changes());
    if (!written)
        return written.failure();
    round.written = written.value();
    round.licenses = count_licenses(*connection);
    return round;
}

std::optional<std::string> sync_program_managing(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Starts at the folder holding PATH and climbs towards the root; errors land in the error
    // code, so a folder that cannot be read is passed over rather than ending the search.
    fs::path folder = fs::absolute(path, error).parent_path();
    const std::pair<const char*, const char*> markers[] = {{".stfolder", "Syncthing"},
                                                           {".dropbox", "Dropbox"},
                                                           {".dropbox.cache", "Dropbox"},
                                                           {".owncloudsync.log", "Nextcloud"},
                                                           {".nextcloudsync.log", "Nextcloud"}};
    for (; !folder.empty(); folder = folder.parent_path()) {
        for (const auto& [marker, program] : markers)
            if (fs::exists(folder / marker, error))
                return std::string(program) + " (" + (folder / marker).string() + ")";
        // Besides the fixed markers, any entry named "._sync_*.db" or ".sync_*.db" at this level
        // counts as a Nextcloud marker.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if ((name.starts_with("._sync_") || name.starts_with(".sync_")) && name.ends_with(".db"))
                return "Nextcloud (" + entry.path().string() + ")";
        }
        // The root's parent path is the root itself, so without this check the loop would never
        // end.
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

std::string synced_register_warning(const std::string& program) {
    return fill(
        // TRANSLATORS: %1 is the sync program and the file that shows it, e.g. "Dropbox (/home/a/.dropbox)".
        tr("The license database lies in a folder that %1 keeps in sync.\nA sync program that copies a "
           "database while it is open can corrupt it. Keep the database where it is not synced, and name "
           "a sync folder instead (File > Sync Folder..., or tessaroll-cli sync --folder DIR).\n"),
        {program});
}

} // namespace tessaroll
