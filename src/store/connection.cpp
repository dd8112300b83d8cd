#include "store/connection.h"

#include "base/text.h"
#include "base/translation.h"
#include "store/unicode_like.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace tessaroll {

namespace {

constexpr int busy_timeout_ms = 20000;

// The first read of a connection: the engine opens or makes its log and shared-memory index here.
int first_read(sqlite3* db) {
    return sqlite3_exec(db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) & 0xff;
}

// Failures to write beside the register that leave its pages readable.
bool cannot_write_beside(int code) {
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_IOERR ||
           code == SQLITE_FULL || code == SQLITE_PERM;
}

// The register's real path, or nothing when it has none (missing, not a regular file).
std::optional<std::string> real_register_path(const std::string& path, std::string& why) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        why = tr("not a regular file");
        return std::nullopt;
    }
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    return std::string(real.get());
}

// Without a write-ahead log holding pages or a journal to roll back, the file alone is the whole
// register.
bool file_is_whole(const std::string& real_path) {
    for (const char* companion : {"-wal", "-journal"}) {
        struct stat info {};
        if (stat((real_path + companion).c_str(), &info) == 0 && info.st_size > 0)
            return false;
    }
    return true;
}

std::string immutable_uri(const std::string& real_path) {
    return "file:" + percent_encoded(real_path) + "?immutable=1";
}

// The register read without locks or a log, as the engine allows for a file nobody changes.
sqlite3* open_immutable(const std::string& real_path) {
    sqlite3* db = nullptr;
    const std::string uri = immutable_uri(real_path);
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK ||
        first_read(db) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

} // namespace

Reason engine_reason(int code, std::string text) {
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        return {Problem::duplicate, std::move(text)};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {Problem::damaged, std::move(text)};
    default:
        return {Problem::other, std::move(text)};
    }
}

std::optional<Connection> Connection::open(const std::string& path, Reason* why) {
    use_unicode_like(); // searches fold case for every script, on every connection
    // Only a regular file: the engine would wait for ever on a FIFO.
    std::string missing;
    const auto real_path = real_register_path(path, missing);
    if (!real_path) {
        if (why != nullptr)
            *why = {.text = missing};
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    // Read-write only: a missing file must make the open fail, never create an empty database.
    if (const int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        code != SQLITE_OK) {
        if (why != nullptr)
            *why = engine_reason(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close_v2(db); // the engine may hand back a handle even on failure
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, busy_timeout_ms);
    Connection connection(db);
    if (!cannot_write_beside(first_read(db)) || !file_is_whole(*real_path))
        return connection;
    if (sqlite3* read_only = open_immutable(*real_path))
        return Connection(read_only, connection.error_message());
    return connection;
}

std::optional<Connection> Connection::open_read_only(const std::string& path, Reason* why) {
    use_unicode_like();
    std::string missing;
    const auto real_path = real_register_path(path, missing);
    if (!real_path) {
        if (why != nullptr)
            *why = {.text = missing};
        return std::nullopt;
    }
    const std::string uri = file_is_whole(*real_path) ? immutable_uri(*real_path)
                                                      : "file:" + percent_encoded(*real_path) + "?mode=ro";
    sqlite3* db = nullptr;
    if (const int code = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        code != SQLITE_OK) {
        if (why != nullptr)
            *why = engine_reason(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, busy_timeout_ms);
    return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), read_only_reason_(std::move(other.read_only_reason_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        read_only_reason_ = std::move(other.read_only_reason_);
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

namespace {

// The first step of SQL with TEXTS bound to ?1, ?2, ...; SQLITE_ERROR when it cannot be prepared.
int bound_step(sqlite3* db, const std::string& sql, std::span<const std::string> texts) {
    if (db == nullptr)
        return SQLITE_MISUSE;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement, nullptr) !=
        SQLITE_OK)
        return SQLITE_ERROR;
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (sqlite3_bind_text64(statement, static_cast<int>(i) + 1, texts[i].data(), texts[i].size(),
                                SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
            return SQLITE_ERROR;
    }
    return sqlite3_step(statement);
}

} // namespace

bool Connection::execute(const std::string& sql, std::span<const std::string> texts) {
    return bound_step(db_, sql, texts) == SQLITE_DONE;
}

bool Connection::finds_row(const std::string& sql, std::span<const std::string> texts) const {
    return bound_step(db_, sql, texts) == SQLITE_ROW;
}

std::string Connection::error_message() const {
    if (db_ == nullptr)
        return tr("database not open");
    // A write refused by a read-only opening fails for the reason the register could not be
    // opened for writing.
    if (!read_only_reason_.empty() && error_code() == SQLITE_READONLY)
        return read_only_reason_;
    return sqlite3_errmsg(db_);
}

int Connection::error_code() const {
    return db_ == nullptr ? SQLITE_MISUSE : sqlite3_errcode(db_) & 0xff;
}

int Connection::changes() const {
    return db_ == nullptr ? 0 : sqlite3_changes(db_);
}

bool Connection::in_transaction() const {
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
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

Query::Query(Query&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), ok_(std::exchange(other.ok_, false)) {}

Query::~Query() {
    sqlite3_finalize(statement_);
}

void Query::bind_text(int index, std::string_view text) {
    ok_ = ok_ && sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8) == SQLITE_OK;
}

void Query::bind_integer(int index, std::int64_t value) {
    ok_ = ok_ && sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

void Query::bind_real(int index, double value) {
    ok_ = ok_ && sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
}

void Query::bind_blob(int index, std::string_view bytes) {
    // A blob of no bytes is still a blob, not NULL: the engine needs a pointer that is not null.
    ok_ = ok_ && sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                     SQLITE_TRANSIENT) == SQLITE_OK;
}

void Query::bind_null(int index) {
    ok_ = ok_ && sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

bool Query::run() {
    if (!ok_)
        return false;
    const int rc = sqlite3_step(statement_);
    ok_ = rc == SQLITE_DONE || rc == SQLITE_ROW;
    return rc == SQLITE_DONE;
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

std::string_view Query::text_view(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    if (value == nullptr)
        return {};
    return {reinterpret_cast<const char*>(value),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

int Query::integer(int column) const {
    return sqlite3_column_int(statement_, column);
}

std::int64_t Query::integer64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<double> Query::number(int column) const {
    const int type = sqlite3_column_type(statement_, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

} // namespace tessaroll
