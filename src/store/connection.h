#pragma once

#include "base/outcome.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaroll {

// The engine's result CODE (primary or extended) as the core names it, with the engine's TEXT.
Reason engine_reason(int code, std::string text);

// One short-lived connection to the database file: opened read-write, never
// creating the file, with a busy time-out of 20 seconds; closed on destruction.
class Connection {
  public:
    // Nothing when no regular file is at PATH or the engine cannot open it (WHY, when given, then
    // says what stood in the way). When the engine
    // cannot read the register read-write for want of writing beside it (a folder we may not
    // write, a full disk) and neither a write-ahead log nor a journal holds pages the file lacks,
    // the register is opened read-only instead: reading goes on, and every write fails with that
    // first reason.
    static std::optional<Connection> open(const std::string& path, Reason* why = nullptr);
    // A database file someone chose, read as it is: never written, and with nothing made beside it
    // unless a write-ahead log or a journal there holds pages the file lacks.
    static std::optional<Connection> open_read_only(const std::string& path, Reason* why = nullptr);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs one SQL text, which may hold several statements; stops at the first failure.
    bool execute(const std::string& sql);
    // Runs one statement with TEXTS bound to ?1, ?2, ...: each reaches the register byte for byte.
    bool execute(const std::string& sql, std::span<const std::string> texts);
    // Whether the query SQL, TEXTS bound to ?1, ?2, ..., gives a row; false when it fails too.
    bool finds_row(const std::string& sql, std::span<const std::string> texts) const;
    // The engine's text for the last failure on this connection.
    std::string error_message() const;
    // The engine's primary result code for the last failure (SQLITE_CORRUPT, SQLITE_FULL, ...).
    int error_code() const;
    // Why the register could only be opened read-only; empty when it opened read-write.
    const std::string& read_only_reason() const { return read_only_reason_; }
    // The last failure, in the core's words and the engine's text.
    Reason failure() const { return engine_reason(error_code(), error_message()); }
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // Whether a transaction is open; the engine ends one on its own after some failures
    // (a full disk, an I/O error).
    bool in_transaction() const;
    // The id the last successful INSERT gave its row.
    std::int64_t last_insert_id() const;
    sqlite3* handle() const { return db_; }

  private:
    explicit Connection(sqlite3* db, std::string read_only_reason = {})
        : db_(db), read_only_reason_(std::move(read_only_reason)) {}
    sqlite3* db_ = nullptr;
    std::string read_only_reason_;
};

// WORK(connection) on a connection opened for it; when the register does not open, what
// FAILED(why) makes of the reason, as WORK's result.
template <typename Work, typename Failed>
auto with_connection(const std::string& path, Work work, Failed failed) {
    using Result = std::invoke_result_t<Work, Connection&>;
    Reason why;
    std::optional<Connection> connection = Connection::open(path, &why);
    return connection ? work(*connection) : Result(failed(why));
}

// The same, refused quietly with the reason when the register does not open.
template <typename Work> auto with_connection(const std::string& path, Work work) {
    return with_connection(path, std::move(work),
                           [](const Reason& why) { return refusal(std::nullopt, why); });
}

// One query yielding its rows one at a time; finalized on destruction.
class Query {
  public:
    Query(const Connection& connection, const std::string& sql);
    Query(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;
    ~Query();

    // Values for ?1, ?2, ... before the first step: each reaches the engine as it is, never as SQL.
    // A value that cannot be bound makes the query fail (ok() turns false).
    void bind_text(int index, std::string_view text);
    void bind_integer(int index, std::int64_t value);
    void bind_real(int index, double value);
    void bind_blob(int index, std::string_view bytes);
    void bind_null(int index);
    // The first step of a statement that yields no rows: true when it ran to its end.
    bool run();

    bool ok() const { return ok_; }     // false when preparing, binding or a step failed
    bool next();                        // true while a row is available
    std::string text(int column) const; // NULL reads as the empty text
    // The same without a copy, valid until the next step.
    std::string_view text_view(int column) const;
    int integer(int column) const; // 32-bit, NULL reads as 0
    std::int64_t integer64(int column) const;
    // The value as stored when it is a number (no trip through its text); nothing for a text,
    // bytes or NULL.
    std::optional<double> number(int column) const;

  private:
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

} // namespace tessaroll
