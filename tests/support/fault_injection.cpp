/*
 * Injects storage failures and crash points for tests. SQLite's files go through a VFS that
 * forwards each method to the default VFS found at first install, but fails reads, writes and
 * shared-memory mapping as the live FaultVfs's faults ask, and skips busy-wait sleeps. The
 * program's own read, write, fsync and rename calls reach the __wrap_ functions, which fail them
 * as the single armed FileFault asks. Writes, syncs, truncations, deletions and renames from both
 * paths pass through step(), which counts them and raises SIGKILL at the chosen one.
 */
#include "fault_injection.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

extern "C" {
// With the linker's --wrap, __wrap_ names take the program's calls and __real_ names reach the
// original functions; C linkage keeps the names unmangled.
ssize_t __real_read(int fd, void* bytes, size_t count);
ssize_t __wrap_read(int fd, void* bytes, size_t count);
ssize_t __real_write(int fd, const void* bytes, size_t count);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
ssize_t __wrap_write(int fd, const void* bytes, size_t count);
int __wrap_fsync(int fd);
int __wrap_rename(const char* from, const char* to);
}

namespace tessaroll::testing {

namespace {

// 0 is never reached, since steps is at least 1 after its first increment.
std::int64_t kill_at = 0;
std::int64_t steps = 0;

// Called before the change is made, so the killed step never happens: with kill_at 3 the third
// counted change is never issued.
void step() {
    if (++steps == kill_at)
        std::raise(SIGKILL);
}

// ---- the engine's files

FaultVfs* active_vfs = nullptr;
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs fault_vfs{};
sqlite3_io_methods fault_methods{};

// SQLite's own file header comes first, so the sqlite3_file the engine holds is the start of this
// struct.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real; // the wrapped VFS's file, stored right after this struct
};

sqlite3_file* real_of(sqlite3_file* file) {
    return reinterpret_cast<FaultFile*>(file)->real;
}

int file_close(sqlite3_file* file) {
    sqlite3_file* real = real_of(file);
    // A file whose open left no methods needs no close.
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    // Fails every read, before touching the file, while read_error is set.
    if (active_vfs != nullptr && active_vfs->faults.read_error != 0)
        return active_vfs->faults.read_error;
    return real_of(file)->pMethods->xRead(real_of(file), buffer, amount, offset);
}

int file_write(sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset) {
    step();
    sqlite3_file* real = real_of(file);
    // Without a budget each write goes straight through and nothing is counted.
    if (active_vfs == nullptr || !active_vfs->faults.write_budget)
        return real->pMethods->xWrite(real, bytes, amount, offset);
    const int error = active_vfs->faults.write_error != 0 ? active_vfs->faults.write_error : SQLITE_FULL;
    // Clamped at 0, so an already passed budget never gives a negative part.
    const std::int64_t left =
        std::max<std::int64_t>(0, *active_vfs->faults.write_budget - active_vfs->bytes_written);
    // Example: budget 100, 90 written, a 30-byte write. left is 10, the first 10 bytes are
    // written, bytes_written becomes 100 and the error is returned. Each later write then writes
    // nothing and fails.
    if (left >= amount) {
        active_vfs->bytes_written += amount;
        return real->pMethods->xWrite(real, bytes, amount, offset);
    }
    if (left > 0)
        real->pMethods->xWrite(real, bytes, static_cast<int>(left), offset);
    active_vfs->bytes_written += left;
    return error;
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
    step();
    return real_of(file)->pMethods->xTruncate(real_of(file), size);
}

int file_sync(sqlite3_file* file, int flags) {
    step();
    return real_of(file)->pMethods->xSync(real_of(file), flags);
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
    return real_of(file)->pMethods->xFileSize(real_of(file), size);
}

int file_lock(sqlite3_file* file, int level) {
    return real_of(file)->pMethods->xLock(real_of(file), level);
}

int file_unlock(sqlite3_file* file, int level) {
    return real_of(file)->pMethods->xUnlock(real_of(file), level);
}

int file_check_reserved(sqlite3_file* file, int* reserved) {
    return real_of(file)->pMethods->xCheckReservedLock(real_of(file), reserved);
}

int file_control(sqlite3_file* file, int op, void* argument) {
    return real_of(file)->pMethods->xFileControl(real_of(file), op, argument);
}

int file_sector_size(sqlite3_file* file) {
    return real_of(file)->pMethods->xSectorSize(real_of(file));
}

int file_characteristics(sqlite3_file* file) {
    return real_of(file)->pMethods->xDeviceCharacteristics(real_of(file));
}

int file_shm_map(sqlite3_file* file, int page, int page_size, int extend, void volatile** memory) {
    if (active_vfs != nullptr && active_vfs->faults.shm_error != 0)
        return active_vfs->faults.shm_error;
    return real_of(file)->pMethods->xShmMap(real_of(file), page, page_size, extend, memory);
}

int file_shm_lock(sqlite3_file* file, int offset, int count, int flags) {
    return real_of(file)->pMethods->xShmLock(real_of(file), offset, count, flags);
}

void file_shm_barrier(sqlite3_file* file) {
    real_of(file)->pMethods->xShmBarrier(real_of(file));
}

int file_shm_unmap(sqlite3_file* file, int delete_flag) {
    return real_of(file)->pMethods->xShmUnmap(real_of(file), delete_flag);
}

int file_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer) {
    return real_of(file)->pMethods->xFetch(real_of(file), offset, amount, pointer);
}

int file_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
    return real_of(file)->pMethods->xUnfetch(real_of(file), offset, pointer);
}

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    // The real file lives in the bytes just past the FaultFile, which szOsFile reserves in
    // install_vfs.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    const int rc = real_vfs->xOpen(real_vfs, name, wrapper->real, flags, out_flags);
    // When the real open left no methods, none are set here either, so SQLite will not call close
    // on this file.
    if (wrapper->real->pMethods == nullptr) {
        file->pMethods = nullptr;
        return rc;
    }
    // Reports the real file's method version, so SQLite does not call methods the real file lacks.
    fault_methods.iVersion = wrapper->real->pMethods->iVersion;
    file->pMethods = &fault_methods;
    return rc;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_folder) {
    step();
    return real_vfs->xDelete(real_vfs, name, sync_folder);
}

int vfs_access(sqlite3_vfs*, const char* name, int flags, int* result) {
    return real_vfs->xAccess(real_vfs, name, flags, result);
}

int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return real_vfs->xFullPathname(real_vfs, name, size, out);
}

int vfs_randomness(sqlite3_vfs*, int size, char* out) {
    return real_vfs->xRandomness(real_vfs, size, out);
}

// Busy waits elapse without time passing, so a lock held for the whole test fails at once.
int vfs_sleep(sqlite3_vfs*, int microseconds) {
    return microseconds;
}

int vfs_current_time(sqlite3_vfs*, double* now) {
    return real_vfs->xCurrentTime(real_vfs, now);
}

int vfs_last_error(sqlite3_vfs*, int size, char* out) {
    return real_vfs->xGetLastError(real_vfs, size, out);
}

int vfs_current_time_int64(sqlite3_vfs*, sqlite3_int64* now) {
    return real_vfs->xCurrentTimeInt64(real_vfs, now);
}

// Runs once; later calls keep the default VFS found the first time, so the wrapper never wraps
// itself.
void install_vfs() {
    if (real_vfs != nullptr)
        return;
    real_vfs = sqlite3_vfs_find(nullptr);
    fault_methods = {3,
                     file_close,
                     file_read,
                     file_write,
                     file_truncate,
                     file_sync,
                     file_size,
                     file_lock,
                     file_unlock,
                     file_check_reserved,
                     file_control,
                     file_sector_size,
                     file_characteristics,
                     file_shm_map,
                     file_shm_lock,
                     file_shm_barrier,
                     file_shm_unmap,
                     file_fetch,
                     file_unfetch};
    // Version 2 makes SQLite use xCurrentTimeInt64; the version-3 system-call hooks stay unset.
    fault_vfs.iVersion = 2;
    // Room for the wrapper and the real file in one allocation.
    fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_vfs->szOsFile;
    fault_vfs.mxPathname = real_vfs->mxPathname;
    fault_vfs.zName = "tessaroll-faults";
    fault_vfs.xOpen = vfs_open;
    fault_vfs.xDelete = vfs_delete;
    fault_vfs.xAccess = vfs_access;
    fault_vfs.xFullPathname = vfs_full_pathname;
    fault_vfs.xRandomness = vfs_randomness;
    fault_vfs.xSleep = vfs_sleep;
    fault_vfs.xCurrentTime = vfs_current_time;
    fault_vfs.xGetLastError = vfs_last_error;
    fault_vfs.xCurrentTimeInt64 = vfs_current_time_int64;
}

// ---- our own files

struct ArmedFileFault {
    FileFault::Point point;
    int error;
    std::int64_t left;
};
// One fault at a time: arming a new FileFault replaces the earlier one.
std::optional<ArmedFileFault> armed;

bool regular_file(int fd) {
    struct stat info {};
    // Descriptors 0 to 2 and anything not a regular file, such as pipes and sockets, are passed
    // through untouched.
    return fd > 2 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

FaultVfs::FaultVfs() {
    install_vfs();
    // The file methods read faults and bytes_written through this pointer.
    active_vfs = this;
    // The 1 makes it the default, so connections opened without a named VFS use it.
    sqlite3_vfs_register(&fault_vfs, 1);
}

FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(&fault_vfs);
    // Makes the real VFS the default again.
    sqlite3_vfs_register(real_vfs, 1);
    active_vfs = nullptr;
}

FileFault::FileFault(Point point, int error, std::int64_t after_bytes) {
    armed = ArmedFileFault{point, error, after_bytes};
}

FileFault::~FileFault() {
    // Disarms, so our file calls go straight through again.
    armed.reset();
}

void kill_before_step(std::int64_t step_number) {
    kill_at = step_number;
}

std::int64_t steps_taken() {
    return steps;
}

} // namespace tessaroll::testing

using tessaroll::testing::armed;
using tessaroll::testing::FileFault;

namespace {

// A read or write of a regular file within what the armed fault still allows at POINT.
template <typename Transfer>
ssize_t within_budget(FileFault::Point point, int fd, size_t count, Transfer real) {
    // Other points, other files and times with nothing armed pass straight through.
    if (!armed || armed->point != point || !tessaroll::testing::regular_file(fd))
        return real(count);
    // Budget spent: fail with the armed error and move nothing.
    if (armed->left <= 0) {
        errno = armed->error;
        return -1;
    }
    const ssize_t moved =
        real(static_cast<size_t>(std::min<std::int64_t>(armed->left, static_cast<std::int64_t>(count))));
    // Errors and end of file leave the budget as it was.
    if (moved > 0)
        armed->left -= moved;
    return moved;
}

} // namespace

ssize_t __wrap_read(int fd, void* bytes, size_t count) {
    return within_budget(FileFault::Point::read, fd, count,
                         [fd, bytes](size_t allowed) { return __real_read(fd, bytes, allowed); });
}

ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
    // Only writes count as steps here; reads change nothing.
    tessaroll::testing::step();
    return within_budget(FileFault::Point::write, fd, count,
                         [fd, bytes](size_t allowed) { return __real_write(fd, bytes, allowed); });
}

int __wrap_fsync(int fd) {
    tessaroll::testing::step();
    // fsync and rename fail on every call while armed at their point, for any file; after_bytes
    // plays no part.
    if (armed && armed->point == FileFault::Point::fsync) {
        errno = armed->error;
        return -1;
    }
    return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to) {
    tessaroll::testing::step();
    if (armed && armed->point == FileFault::Point::rename) {
        errno = armed->error;
        return -1;
    }
    return __real_rename(from, to);
}
