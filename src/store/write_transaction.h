#pragma once

#include "base/outcome.h"
#include "store/connection.h"

#include <functional>

namespace tessaroll {

// BEGIN IMMEDIATE on one connection: from its start no other writer can change the register until
// it ends, so what it reads stays true until it writes. Rolled back on destruction unless committed.
class WriteTransaction {
  public:
    explicit WriteTransaction(Connection& connection);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();

    // Whether it began (the engine waits out another writer up to the busy time-out first).
    bool began() const { return began_; }
    // Runs between its reads and its write: another writer that tries to slip in there must wait.
    void reads_done() const;
    bool commit();
    // Why it could not begin or commit: the engine's code and text at that moment.
    const Reason& reason() const { return reason_; }

  private:
    Connection& connection_;
    bool began_ = false;
    bool open_ = false;
    Reason reason_;
};

// Called by every read-then-write transaction between its reads and its write; empty in the
// program. A test sets it to run a second writer exactly there.
extern std::function<void()> between_read_and_write;

} // namespace tessaroll
