/*
 * Begins an immediate transaction in the constructor, ends it in commit, and rolls back in the
 * destructor whatever was begun and not committed. open_ records whether this object still owes
 * the transaction an end.
 */
#include "store/write_transaction.h"

namespace tessaroll {

// Empty unless a test assigns it; reads_done calls it only when it is set.
std::function<void()> between_read_and_write;

WriteTransaction::WriteTransaction(Connection& connection) : connection_(connection) {
    began_ = open_ = connection_.execute("BEGIN IMMEDIATE");
    if (!began_)
        reason_ = connection_.failure();
}

WriteTransaction::~WriteTransaction() {
    // The engine may have ended the transaction itself after a failure.
    if (open_ && connection_.in_transaction())
        connection_.execute("ROLLBACK");
}

void WriteTransaction::reads_done() const {
    if (between_read_and_write)
        between_read_and_write();
}

bool WriteTransaction::commit() {
    if (!open_)
        return false;
    // Cleared before COMMIT, so the destructor never acts after a commit attempt; a failed COMMIT
    // is rolled back here instead.
    open_ = false;
    if (connection_.execute("COMMIT"))
        return true;
    reason_ = connection_.failure();
    if (connection_.in_transaction())
        connection_.execute("ROLLBACK");
    return false;
}

} // namespace tessaroll
