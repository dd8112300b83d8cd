#pragma once

#include "base/outcome.h"
#include "store/connection.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_backup;

namespace tessaroll {

// The engine's online backup of one connection's database into another's, committed as one write
// transaction of the destination.
class PageCopy {
  public:
    PageCopy(Connection& to, const Connection& from);
    PageCopy(const PageCopy&) = delete;
    PageCopy& operator=(const PageCopy&) = delete;
    // Rolls back what an unfinished copy began.
    ~PageCopy();

    // Takes the destination's write lock (waiting out another writer up to the busy time-out) and
    // copies nothing yet: until finish() no one else can write there.
    bool lock();
    // Every page, committed.
    bool finish();
    // Why the last step failed.
    Reason reason() const;

  private:
    int step(int pages);

    Connection& to_;
    sqlite3_backup* copy_;
    int result_;
};

// The register's bytes, a piece at a time to WRITE, through the descriptor CONNECTION holds; false
// when they cannot be read. Opening and closing another descriptor on the file would drop every
// lock this process's connections hold on it (POSIX locks belong to the process), and another
// program could then remove the write-ahead log and its index from under a connection that is
// still using them.
bool read_database_bytes(const Connection& connection, const std::function<void(std::string_view)>& write);

// What folding the write-ahead log into the file did: whether a reader or writer stood in the
// way, the pages the log held and the pages of it now in the file.
struct LogCheckpoint {
    bool blocked = false;
    int log_pages = 0;
    int folded_pages = 0;
    bool whole() const { return log_pages == folded_pages; }
};
// Folds the log into the file and empties it, as far as other connections let it; nothing when
// the engine refuses (not in write-ahead logging is no refusal).
std::optional<LogCheckpoint> fold_log_into_file(const Connection& connection);
// The same without waiting for anyone or emptying the log.
void fold_log_where_free(Connection& connection);

// A read transaction that has read: while it lasts, no checkpoint writes into the file.
bool begin_reading(Connection& connection);
// Ends it.
void end_reading(Connection& connection);

// A consistent copy of the register written to the new file at PATH.
bool copy_register_into(Connection& connection, const std::string& path);

// The register's journal mode as the engine names it ("wal", "delete", ...); empty when unread.
std::string journal_mode(const Connection& connection);
bool use_write_ahead_log(Connection& connection);
// The rollback journal, outside which the page layout can change.
bool use_rollback_journal(Connection& connection);
// The page size the register's file has; 0 when unread.
int page_size_of(const Connection& connection);
// Pages of PAGE_SIZE and incremental vacuum, the file rewritten when it has other pages; only
// outside write-ahead logging.
bool lay_out_pages(Connection& connection, int page_size);

} // namespace tessaroll
