#include "store/database_copy.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tessaroll {

// sqlite3_backup_init gives null when the copy cannot begin; step() then reports the destination's
// error code instead of calling into the engine.
PageCopy::PageCopy(Connection& to, const Connection& from)
    : to_(to), copy_(sqlite3_backup_init(to.handle(), "main", from.handle(), "main")), result_(SQLITE_OK) {}

PageCopy::~PageCopy() {
    // finish() sets copy_ to null, so a finished copy is not ended a second time here.
    sqlite3_backup_finish(copy_);
}

bool PageCopy::lock() {
    // A step of zero pages takes the locks but copies nothing.
    return step(0) == SQLITE_OK;
}

bool PageCopy::finish() {
    // A step of -1 copies every remaining page. On SQLITE_DONE the result of finishing becomes the
    // outcome, since the commit can still fail. On any other code the step's failure is kept and
    // the handle is still released, with the finish result ignored.
    const int copied = step(-1);
    result_ = copied == SQLITE_DONE ? sqlite3_backup_finish(copy_) : copied;
    if (copied != SQLITE_DONE)
        sqlite3_backup_finish(copy_);
    copy_ = nullptr;
    return result_ == SQLITE_OK;
}

Reason PageCopy::reason() const {
    // error_code() yields a primary code, so result_ is masked to compare. For example,
    // SQLITE_IOERR_WRITE is 778, and 778 & 0xff gives 10, which is SQLITE_IOERR. When the codes
    // match, the destination's own message is more specific than the generic text.
    if (to_.error_code() == (result_ & 0xff))
        return to_.failure();
    return engine_reason(result_, sqlite3_errstr(result_));
}

int PageCopy::step(int pages) {
    if (copy_ != nullptr)
        result_ = sqlite3_backup_step(copy_, pages);
    else // the copy could not begin; its destination says why
        result_ = to_.error_code() != SQLITE_OK ? to_.error_code() : SQLITE_ERROR;
    return result_;
}

bool read_database_bytes(const Connection& connection, const std::function<void(std::string_view)>& write) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return false;
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    // The file is read in 64 KiB pieces. A 150000-byte file is read as 65536, 65536 and 18928
    // bytes, and each piece fits in an int.
    std::vector<char> buffer(1 << 16);
    for (sqlite3_int64 at = 0; at < size;) {
        const int length = static_cast<int>(std::min<sqlite3_int64>(sqlite3_int64(buffer.size()), size - at));
        if (file->pMethods->xRead(file, buffer.data(), length, at) != SQLITE_OK)
            return false;
        write(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
        at += length;
    }
    return true;
}

namespace {

constexpr int auto_vacuum_incremental = 2; // what "PRAGMA auto_vacuum" reads in that mode

std::string setting(const Connection& connection, const std::string& pragma) {
    Query query(connection, pragma);
    // A statement that fails to prepare or yields no row reads as empty text.
    return query.next() ? query.text(0) : std::string();
}

} // namespace

std::optional<LogCheckpoint> fold_log_into_file(const Connection& connection) {
    Query checkpoint(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (!checkpoint.next())
        return std::nullopt;
    return LogCheckpoint{.blocked = checkpoint.integer(0) != 0,
                         .log_pages = checkpoint.integer(1),
                         .folded_pages = checkpoint.integer(2)};
}

void fold_log_where_free(Connection& connection) {
    connection.execute("PRAGMA wal_checkpoint(PASSIVE);");
}

bool begin_reading(Connection& connection) {
    // A bare BEGIN takes no read lock until something is read. Reading sqlite_schema here fixes
    // the snapshot at once.
    return connection.execute("BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1;");
}

void end_reading(Connection& connection) {
    // A failed COMMIT falls back to ROLLBACK so the connection is not left inside the transaction.
    if (!connection.execute("COMMIT"))
        connection.execute("ROLLBACK");
}

bool copy_register_into(Connection& connection, const std::string& path) {
    Query copy(connection, "VACUUM INTO ?1");
    copy.bind_text(1, path);
    return copy.run();
}

std::string journal_mode(const Connection& connection) {
    return setting(connection, "PRAGMA journal_mode");
}

bool use_write_ahead_log(Connection& connection) {
    return connection.execute("PRAGMA journal_mode = WAL;");
}

bool use_rollback_journal(Connection& connection) {
    return connection.execute("PRAGMA journal_mode = DELETE;");
}

int page_size_of(const Connection& connection) {
    // atoi turns empty text into 0.
    return std::atoi(setting(connection, "PRAGMA page_size").c_str());
}

bool lay_out_pages(Connection& connection, int page_size) {
    // When both settings already match, the whole-file VACUUM rewrite is skipped. For example, a
    // register at 4096-byte pages whose auto_vacuum reads "2" returns true at once.
    if (setting(connection, "PRAGMA page_size") == std::to_string(page_size) &&
        setting(connection, "PRAGMA auto_vacuum") == std::to_string(auto_vacuum_incremental))
        return true;
    return connection.execute("PRAGMA page_size = " + std::to_string(page_size) +
                              "; PRAGMA auto_vacuum = INCREMENTAL; VACUUM;");
}

} // namespace tessaroll
