/*
 * Keeps each SQLite file of the process in memory by installing a file system of its own as the
 * engine's default. A SharedFile per path lives in one process-wide map and holds the bytes, the
 * lock owners and the WAL index regions. Each connection's OpenFile is built in the space the
 * engine reserves for the open file, and the I/O methods work on the shared bytes. The locks are
 * emulated across connections of the process. keep_databases_in_memory must run before the first
 * open, and memory_file and forget_memory_file let callers set or empty a file's bytes directly.
 */
#include "memory_vfs.h"

#include "fuzz_support.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace tessaroll::fuzzing {

namespace {

// One file as all its connections share it: the bytes, the file locks and the WAL index.
struct SharedFile {
    // The whole file; its size is the file's size.
    std::string bytes;
    // The number of connections at SHARED or above; each counts itself.
    int readers = 0;
    // The OpenFile holding each of these locks, or null when none does; compared with the caller's
    // own address.
    const void* reserved = nullptr;
    const void* pending = nullptr;
    const void* exclusive = nullptr;
    // Regions of 32768 bytes, indexed by region number and zeroed when made. Unmapping zeroes them
    // rather than freeing them.
    std::vector<std::unique_ptr<char[]>> index_regions;
    // The number of connections that have mapped the index, each counted once through
    // index_mapped.
    int index_users = 0;
    std::array<int, SQLITE_SHM_NLOCK> index_readers{};
    std::array<const void*, SQLITE_SHM_NLOCK> index_writer{};
};

// Keyed by the names the engine opens. shared_ptr lets each OpenFile keep its SharedFile alive,
// and forgetting a file only empties it, so entries stay in the map.
std::map<std::string, std::shared_ptr<SharedFile>>& files() {
    static std::map<std::string, std::shared_ptr<SharedFile>> all;
    return all;
}

// What the engine holds for one open file: laid out in the space it gives us (szOsFile).
struct OpenFile {
    // Must stay the first member: opened casts the engine's sqlite3_file pointer straight to
    // OpenFile.
    sqlite3_file base;
    std::shared_ptr<SharedFile> file;
    std::string name;
    bool delete_on_close = false;
    bool anonymous = false; // a temporary file the engine gave no name
    int lock = SQLITE_LOCK_NONE;
    bool index_mapped = false;
    // This connection's own marks on each index lock slot, so that unlocking undoes only what it
    // took.
    std::array<bool, SQLITE_SHM_NLOCK> reading{};
    std::array<bool, SQLITE_SHM_NLOCK> writing{};
};

constexpr int index_region_size = 32768; // what the engine asks for

// Valid because the engine passes back the same memory that open_file built the OpenFile in.
OpenFile& opened(sqlite3_file* file) {
    return *reinterpret_cast<OpenFile*>(file);
}

sqlite3_vfs* disk_vfs = nullptr; // the engine's own, for everything that is not a file's bytes

// A short read copies what exists, zero-fills the rest and returns SQLITE_IOERR_SHORT_READ, as the
// engine expects. With a 10-byte file, reading 4 bytes at offset 8 copies 2 and zeroes 2.
int read_bytes_at(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    const std::string& bytes = opened(file).file->bytes;
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t have =
        at < bytes.size() ? std::min<std::size_t>(std::size_t(amount), bytes.size() - at) : 0;
    if (have > 0)
        std::memcpy(into, bytes.data() + at, have);
    if (have == std::size_t(amount))
        return SQLITE_OK;
    std::memset(static_cast<char*>(into) + have, 0, std::size_t(amount) - have);
    return SQLITE_IOERR_SHORT_READ;
}

// Writing beyond the end grows the file, and resize zero-fills the gap: 10 bytes at offset 100 in
// a 50-byte file give 110 bytes, with 50 to 99 zero.
int write_bytes_at(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
    std::string& bytes = opened(file).file->bytes;
    const auto at = static_cast<std::size_t>(offset);
    if (bytes.size() < at + std::size_t(amount))
        bytes.resize(at + std::size_t(amount));
    std::memcpy(bytes.data() + at, from, std::size_t(amount));
    return SQLITE_OK;
}

int truncate_to(sqlite3_file* file, sqlite3_int64 size) {
    opened(file).file->bytes.resize(static_cast<std::size_t>(size));
    return SQLITE_OK;
}

int sync(sqlite3_file*, int) {
    return SQLITE_OK;
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
    *size = static_cast<sqlite3_int64>(opened(file).file->bytes.size());
    return SQLITE_OK;
}

// The engine's lock levels, shared by the connections of one process as the disk's locks would be.
int lock(sqlite3_file* handle, int level) {
    OpenFile& me = opened(handle);
    SharedFile& file = *me.file;
    // A request at or below the held level succeeds without change.
    if (me.lock >= level)
        return SQLITE_OK;
    if (level == SQLITE_LOCK_SHARED) {
        // New readers are refused while another connection is pending or exclusive, so a writer
        // waiting for readers to leave is not overtaken by new ones.
        if ((file.pending && file.pending != &me) || (file.exclusive && file.exclusive != &me))
            return SQLITE_BUSY;
        ++file.readers;
    } else if (level == SQLITE_LOCK_RESERVED) {
        if (file.reserved && file.reserved != &me)
            return SQLITE_BUSY;
        file.reserved = &me;
    } else {
        if (file.pending && file.pending != &me)
            return SQLITE_BUSY;
        file.pending = &me;
        if (file.readers > 1) {
            me.lock = SQLITE_LOCK_PENDING;
            return SQLITE_BUSY;
        }
        file.exclusive = &me;
    }
    me.lock = level;
    return SQLITE_OK;
}

// Gives up whichever of reserved, pending and exclusive the caller holds, even when it drops only
// to SHARED. Only a drop to NONE leaves the reader count.
int unlock(sqlite3_file* handle, int level) {
    OpenFile& me = opened(handle);
    SharedFile& file = *me.file;
    if (me.lock <= level)
        return SQLITE_OK;
    for (const void** held : {&file.reserved, &file.pending, &file.exclusive}) {
        if (*held == &me)
            *held = nullptr;
    }
    if (level == SQLITE_LOCK_NONE)
        --file.readers;
    me.lock = level;
    return SQLITE_OK;
}

int check_reserved(sqlite3_file* handle, int* reserved) {
    const SharedFile& file = *opened(handle).file;
    *reserved = file.reserved || file.pending || file.exclusive;
    return SQLITE_OK;
}

int file_control(sqlite3_file*, int, void*) {
    // No file control is handled, so the engine keeps its defaults for all of them.
    return SQLITE_NOTFOUND;
}

int sector_size(sqlite3_file*) {
    return 4096;
}

int device_characteristics(sqlite3_file*) {
    return SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

// Counts the connection as an index user the first time it maps. Only the 32768-byte size is
// accepted. Without extend, a region not yet made gives a null address with SQLITE_OK, which the
// engine takes to mean the region does not exist yet.
int map_index(sqlite3_file* handle, int region, int size, int extend, void volatile** address) {
    OpenFile& me = opened(handle);
    SharedFile& file = *me.file;
    if (!me.index_mapped) {
        me.index_mapped = true;
        ++file.index_users;
    }
    if (size != index_region_size)
        return SQLITE_IOERR_SHMMAP;
    while (extend && file.index_regions.size() <= std::size_t(region)) {
        file.index_regions.emplace_back(new char[index_region_size]);
        std::memset(file.index_regions.back().get(), 0, index_region_size);
    }
    *address = std::size_t(region) < file.index_regions.size() ? file.index_regions[std::size_t(region)].get()
                                                               : nullptr;
    return SQLITE_OK;
}

int lock_index(sqlite3_file* handle, int offset, int count, int flags) {
    OpenFile& me = opened(handle);
    SharedFile& file = *me.file;
    // Slots run from offset to offset + count - 1.
    const auto slots = [&](auto each) {
        for (int i = offset; i < offset + count; ++i)
            each(std::size_t(i));
    };
    if (flags & SQLITE_SHM_UNLOCK) {
        slots([&](std::size_t i) {
            if (me.reading[i])
                --file.index_readers[i];
            if (me.writing[i])
                file.index_writer[i] = nullptr;
            me.reading[i] = me.writing[i] = false;
        });
        return SQLITE_OK;
    }
    bool busy = false;
    const bool exclusive = flags & SQLITE_SHM_EXCLUSIVE;
    // Every slot is checked before any is taken, so a BUSY leaves nothing half held. Another
    // connection's writer blocks both kinds of request; others' readers block only an exclusive
    // one, and the caller's own read does not count against it.
    slots([&](std::size_t i) {
        const bool other_writer = file.index_writer[i] && file.index_writer[i] != &me;
        const int other_readers = file.index_readers[i] - (me.reading[i] ? 1 : 0);
        busy = busy || other_writer || (exclusive && other_readers > 0);
    });
    if (busy)
        return SQLITE_BUSY;
    slots([&](std::size_t i) {
        if (exclusive) {
            file.index_writer[i] = &me;
            me.writing[i] = true;
        } else if (!me.reading[i]) {
            ++file.index_readers[i];
            me.reading[i] = true;
        }
    });
    return SQLITE_OK;
}

void index_barrier(sqlite3_file*) {}

int unmap_index(sqlite3_file* handle, int delete_it) {
    OpenFile& me = opened(handle);
    SharedFile& file = *me.file;
    // Releases every slot this connection holds before the index is given up.
    lock_index(handle, 0, SQLITE_SHM_NLOCK, SQLITE_SHM_UNLOCK);
    // Zeroed rather than freed: the next connection maps the same regions again.
    if (me.index_mapped && --file.index_users == 0 && delete_it) {
        for (auto& region : file.index_regions)
            std::memset(region.get(), 0, index_region_size);
    }
    me.index_mapped = false;
    return SQLITE_OK;
}

// Unmaps and unlocks first so that the shared counts stay right. An unnamed file is dropped from
// the map, because its generated name is never opened again. The OpenFile is destroyed explicitly
// because it was built with placement new; the engine owns the memory.
int close(sqlite3_file* handle) {
    OpenFile& me = opened(handle);
    unmap_index(handle, 0);
    unlock(handle, SQLITE_LOCK_NONE);
    if (me.anonymous)
        files().erase(me.name);
    else if (me.delete_on_close)
        forget_memory_file(me.name);
    me.~OpenFile();
    return SQLITE_OK;
}

// Version 2 gives the engine the shared-memory methods. The two null entries are the version 3
// fetch methods, which the engine does not call at this version.
const sqlite3_io_methods file_methods = {
    2,
    close,
    read_bytes_at,
    write_bytes_at,
    truncate_to,
    sync,
    file_size,
    lock,
    unlock,
    check_reserved,
    file_control,
    sector_size,
    device_characteristics,
    map_index,
    lock_index,
    index_barrier,
    unmap_index,
    nullptr,
    nullptr,
};

// An unnamed temporary file gets a unique name, /temporary-1, /temporary-2 and so on. A named file
// not in the map is opened without the create flag only when a regular file exists at its path on
// the disk.
int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* handle, int flags, int* out_flags) {
    static int anonymous = 0;
    const std::string path = name ? name : "/temporary-" + std::to_string(++anonymous);
    auto found = files().find(path);
    if (found == files().end()) {
        // An empty file on the disk is an empty database, as the engine's own file system has it.
        struct stat info {};
        if (!(flags & SQLITE_OPEN_CREATE) && name && (::stat(name, &info) != 0 || !S_ISREG(info.st_mode)))
            return SQLITE_CANTOPEN;
        found = files().emplace(path, std::make_shared<SharedFile>()).first;
    }
    // Built in the szOsFile bytes that the engine reserved for this handle.
    auto* file = new (handle) OpenFile{};
    file->base.pMethods = &file_methods;
    file->file = found->second;
    file->name = path;
    file->anonymous = !name;
    file->delete_on_close = flags & SQLITE_OPEN_DELETEONCLOSE;
    if (out_flags)
        *out_flags = flags;
    return SQLITE_OK;
}

int delete_file(sqlite3_vfs*, const char* name, int) {
    // Empties the file instead of erasing it, so that a connection still holding it keeps valid
    // state.
    forget_memory_file(name);
    return SQLITE_OK;
}

// As the disk's: a file of no bytes counts as absent (the engine asks so about the log).
int access(sqlite3_vfs*, const char* name, int, int* result) {
    // Ignores the kind of access asked for and reports a file as present only when it has bytes.
    const auto found = files().find(name);
    *result = found != files().end() && !found->second->bytes.empty();
    return SQLITE_OK;
}

int full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    // Names resolve as they would on the disk, so the map's keys are the names that the default
    // file system would produce.
    return disk_vfs->xFullPathname(disk_vfs, name, size, out);
}

// Has static storage because the engine keeps the pointer once it is registered.
sqlite3_vfs memory_vfs = {};

} // namespace

void keep_databases_in_memory() {
    // Idempotent: disk_vfs is set only after the first call.
    if (disk_vfs)
        return;
    // Pages from one buffer of ours: the engine's allocations of a page cache for each connection,
    // through AddressSanitizer's allocator, took half of a run once the files were in memory.
    static constexpr int page_slot = 16384 + 512;
    // 2048 slots of 16896 bytes, 34,603,008 bytes in all. The buffer must be configured before
    // sqlite3_initialize, and the engine uses its own allocator when the slots run out.
    static constexpr int page_slots = 2048;
    static std::vector<char> pages(std::size_t(page_slot) * page_slots);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, pages.data(), page_slot, page_slots);
    // Turns off the engine's tracking of memory statistics.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_initialize();
    // Taken before registering ours, since ours becomes the default.
    disk_vfs = sqlite3_vfs_find(nullptr);
    memory_vfs = *disk_vfs; // randomness, time, sleep and the like stay the engine's
    // Version 2 hides the system-call methods copied from the disk's file system.
    memory_vfs.iVersion = 2;
    // The engine reserves this many bytes for each open file, and open_file builds an OpenFile
    // there.
    memory_vfs.szOsFile = sizeof(OpenFile);
    memory_vfs.pNext = nullptr;
    memory_vfs.zName = "tessaroll-memory";
    memory_vfs.pAppData = nullptr;
    memory_vfs.xOpen = open_file;
    memory_vfs.xDelete = delete_file;
    memory_vfs.xAccess = access;
    memory_vfs.xFullPathname = full_pathname;
    // No extensions can be loaded through this file system.
    memory_vfs.xDlOpen = nullptr;
    memory_vfs.xDlError = nullptr;
    memory_vfs.xDlSym = nullptr;
    memory_vfs.xDlClose = nullptr;
    // The second argument makes it the default for every later open that names no file system.
    if (sqlite3_vfs_register(&memory_vfs, 1) != SQLITE_OK)
        broken("cannot register the memory file system");
}

// Creates an empty file when the path is absent. The reference stays valid while the entry stays
// in the map, which only the closing of an unnamed file removes.
std::string& memory_file(const std::string& path) {
    auto& file = files()[path];
    if (!file)
        file = std::make_shared<SharedFile>();
    return file->bytes;
}

void forget_memory_file(const std::string& path) {
    // Emptied, which the engine takes for absent; its memory stays for the file's next life.
    if (const auto found = files().find(path); found != files().end())
        found->second->bytes.clear();
}

} // namespace tessaroll::fuzzing
