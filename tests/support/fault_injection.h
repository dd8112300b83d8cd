#pragma once

// Faults below the engine and below our own file reads and writes, for tests and the crash child.
// The engine's faults come from a VFS that wraps the default one and is installed as the
// default; ours from the read, write, fsync and rename calls of the program's own code, which the
// linker sends here (--wrap) when a test program links tessaroll_fault_injection.

#include <cstdint>
#include <optional>

namespace tessaroll::testing {

struct EngineFaults {
    // Writes to the database and its log fail with write_error once this many bytes have been
    // written (the write that crosses the line writes its first part, as a full disk does).
    std::optional<std::int64_t> write_budget;
    int write_error = 0; // 0: SQLITE_FULL
    // Mapping the shared-memory index fails with this code: SQLITE_READONLY_DIRECTORY as in a
    // folder we may not write, SQLITE_IOERR_SHMSIZE as on a full disk. 0: no fault.
    int shm_error = 0;
    // Reads of the database and its log fail with this code (SQLITE_IOERR_READ). 0: no fault.
    int read_error = 0;
};

// Registered as the default VFS while it lives; the engine's sleeps (busy waits) return at once.
class FaultVfs {
  public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    EngineFaults faults;
    std::int64_t bytes_written = 0;
};

// Our own file calls fail on demand while it lives.
class FileFault {
  public:
    enum class Point { read, write, fsync, rename };
    // At READ and WRITE, regular files give or accept AFTER_BYTES bytes in all, then fail with ERROR.
    FileFault(Point point, int error, std::int64_t after_bytes = 0);
    ~FileFault();
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;
};

// Counts every step that changes a file (the engine's writes, syncs, truncations and
// deletions; our writes, syncs and renames) and kills the process with SIGKILL before step
// KILL_AT (0: never). Steps counted so far, for a dry run.
void kill_before_step(std::int64_t kill_at);
std::int64_t steps_taken();

} // namespace tessaroll::testing
