#pragma once

#include "base/outcome.h"
#include "store/connection.h"

#include <functional>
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

} // namespace tessaroll
