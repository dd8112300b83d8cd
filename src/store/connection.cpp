#include "store/connection.h"

#include <sqlite3.h>

#include <utility>

namespace tessaroll {

namespace {

constexpr int busy_timeout_ms = 20000;

} // namespace

std::optional<Connection> Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    // Read-write only: a missing file must make the open fail, never create an empty database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db); // the engine may hand back a handle even on failure
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, busy_timeout_ms);
    return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    // close_v2 defers the close until a forgotten statement is finalized instead of failing.
    sqlite3_close_v2(db_);
}

bool Connection::execute(const std::string& sql) {
    if (db_ == nullptr)
        return false;
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Connection::error_message() const {
    if (db_ == nullptr)
        return "database not open";
    return sqlite3_errmsg(db_);
}

int Connection::changes() const {
    return db_ == nullptr ? 0 : sqlite3_changes(db_);
}

std::int64_t Connection::last_insert_id() const {
    return db_ == nullptr ? 0 : sqlite3_last_insert_rowid(db_);
}

Query::Query(const Connection& connection, const std::string& sql) {
    if (connection.handle() == nullptr)
        return;
    ok_ = sqlite3_prepare_v2(connection.handle(), sql.c_str(), static_cast<int>(sql.size()) + 1, &statement_,
                             nullptr) == SQLITE_OK &&
          statement_ != nullptr;
}

Query::~Query() {
    sqlite3_finalize(statement_);
}

bool Query::next() {
    if (!ok_)
        return false;
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        ok_ = false;
    return false;
}

std::string Query::text(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    if (value == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(value),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

int Query::integer(int column) const {
    return sqlite3_column_int(statement_, column);
}

} // namespace tessaroll
