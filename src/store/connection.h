#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaroll {

// One short-lived connection to the database file: opened read-write, never
// creating the file, with a busy time-out of 20 seconds; closed on destruction.
class Connection {
  public:
    static std::optional<Connection> open(const std::string& path);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs one SQL text, which may hold several statements; stops at the first failure.
    bool execute(const std::string& sql);
    // The engine's text for the last failure on this connection.
    std::string error_message() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // The id the last successful INSERT gave its row.
    std::int64_t last_insert_id() const;
    sqlite3* handle() const { return db_; }

  private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

// One query yielding its rows one at a time; finalized on destruction.
class Query {
  public:
    Query(const Connection& connection, const std::string& sql);
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    bool ok() const { return ok_; }     // false when preparing failed or a step failed
    bool next();                        // true while a row is available
    std::string text(int column) const; // NULL reads as the empty text
    int integer(int column) const;      // 32-bit, NULL reads as 0

  private:
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

} // namespace tessaroll
