#pragma once

#include "base/outcome.h"
#include "store/connection.h"

#include <optional>
#include <string>

namespace tessaroll {

// The values one scanner line gives a licence, in the statement's column order.
struct ScanValues {
    std::string app_name;
    std::string version;
    std::string app_type;
    std::string architecture;
    std::string vendor;
    std::string category;
    std::string os_version;
    std::string platform;
    std::string cost;
    std::string currency_code;
    // Whether the file has a Cost or a Currency column; without one, a row it updates keeps its own.
    bool cost_from_file = true;
    bool currency_from_file = true;
};

// Insert, or refresh the scanner's columns of the row with the same name, version and vendor: the
// seven, or five when the file gives no cost and no currency.
std::string scan_upsert_sql(const ScanValues& values);

// What an import did with the file's data lines.
struct ImportTally {
    int lines = 0;              // non-blank data lines handed to the register
    int failed = 0;             // of those, the lines not stored
    bool limit_reached = false; // it stopped at the record limit before a line
    Reason error;               // the engine's first failure
};

// The whole import on one connection in one transaction, a savepoint around each line: a line
// that fails takes back only itself, and the final COMMIT stores all the others in one step,
// so a crash part-way stores none of them.
class ScanImportTransaction {
  public:
    explicit ScanImportTransaction(const std::string& path);

    // The licences in the register with the lines stored so far; 0 without a transaction,
    // when no line can be stored anyway.
    int licenses() const;
    // A line that could not be read counts as failed.
    void skip_line();
    // Upserts the scanned licence VALUES.
    void store_line(const ScanValues& values);
    ImportTally commit();

  private:
    bool active() const { return connection_ && connection_->in_transaction(); }
    void remember_error();
    // Nothing of this import is stored: every line read so far has failed, and so will the rest.
    void lose();

    std::optional<Connection> connection_;
    ImportTally tally_;
};

} // namespace tessaroll
