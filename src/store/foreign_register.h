#pragma once

#include "base/outcome.h"
#include "store/connection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

// What a column of ours may hold when it comes from another register file.
enum class ColumnUse {
    row_id,       // an integer, never NULL: the row's identity
    text,         // NULL, or a text (a number is taken as its text)
    blob_or_text, // NULL, a text or bytes
    real,         // NULL or a finite number
    integer,      // NULL or an integer
};

struct OwnColumn {
    std::string_view name;
    ColumnUse use;
    bool required; // a file without it is no register; otherwise the register's default stands
};

// A table of ours whose rows another register file can bring. Only licenses is required: the
// tables later versions add are missing from older files.
struct OwnTable {
    std::string_view name;
    std::span<const OwnColumn> columns;
    bool required;
};

// Every table a register file's rows are read from, licenses first. A table of ours that
// travels with the register adds one entry here.
std::span<const OwnTable> own_tables();
const OwnTable& licenses_table();

// One value of a row as the file holds it.
struct ForeignValue {
    enum class Type { null, integer, real, text, blob };
    Type type = Type::null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string bytes; // text or blob
};

// How much of a register file is checked before it is read: every page (a restore copies it
// whole), or every page but those of the attachments (a merge reads an attachment only when it
// takes it, and the engine refuses a damaged page when it meets it there).
enum class FileCheck { every_page, all_but_attachments };

// Whether read_rows gives the bytes of a column that holds text or bytes (an attachment), or
// checks only that it holds no number, without reading it.
enum class AttachmentBytes { read, left_unread };

// A register file someone chose, read as data: opened read-only and defensive, its schema never
// trusted, and nothing of it run (no trigger, no view, no default): only the rows of our tables
// are read, column by column, by name.
class ForeignRegister {
  public:
    // Nothing, with WHY in plain words (never a value of the file), when the file does not open,
    // is damaged, or its licenses table lacks a column, has no integer id or keeps no row ids.
    static std::optional<ForeignRegister> open(const std::string& path, std::string& why,
                                               FileCheck check = FileCheck::every_page);

    // The columns of TABLE that the file has, in the entry's order; none when the table is missing.
    const std::vector<const OwnColumn*>& columns_of(const OwnTable& table) const;

    // Rows in the file's licenses table.
    std::int64_t license_count() const { return license_count_; }

    // Each row of TABLE in id order, the values of columns_of(TABLE) in that order; VISIT's
    // refusal stops the reading and is the result. Refused, naming the row and the column, when a
    // value is not what its column holds (a text with a NUL, bytes where a text belongs, a
    // number that is not finite).
    Outcome<> read_rows(const OwnTable& table,
                        const std::function<std::optional<Failure>(std::span<const ForeignValue>)>& visit,
                        AttachmentBytes bytes = AttachmentBytes::read) const;

    // The connection the file is read through, for a reader of our other tables (the merge):
    // still read-only, defensive, without triggers or views.
    Connection release() && { return std::move(connection_); }

  private:
    explicit ForeignRegister(Connection connection) : connection_(std::move(connection)) {}
    std::optional<std::string> read_layout(FileCheck check);
    std::optional<std::string> check_pages(FileCheck check) const;
    std::optional<std::string> column_problem(const OwnTable& table,
                                              std::vector<const OwnColumn*>& present) const;

    Connection connection_;
    std::vector<std::vector<const OwnColumn*>> columns_; // per own_tables() entry
    std::int64_t license_count_ = 0;
};

// Every row of FILE's own tables into the same tables on INTO (the register's own schema), inside
// the caller's transaction, each value bound as the file holds it. Refused, naming the row, when
// a row breaks the register's rules (two licences with the same app name, version and publisher).
Outcome<> copy_foreign_rows(const ForeignRegister& file, Connection& into);

// The register's name for the row of TABLE with key ID, as a refusal names it ("licence 12").
std::string row_name(const OwnTable& table, std::int64_t id);

} // namespace tessaroll
