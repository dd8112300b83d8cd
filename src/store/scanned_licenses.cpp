#include "store/scanned_licenses.h"

#include "store/records.h"
#include "store/sql_text.h"

namespace tessaroll {

std::string scan_upsert_sql(const ScanValues& v) {
    return "INSERT INTO licenses (app_name, version, app_type, architecture, vendor, category, os_version, "
           "platform, cost, currency_code) VALUES (" +
           sql_quote(v.app_name) + "," + sql_quote(v.version) + "," + sql_quote(v.app_type) + "," +
           sql_quote(v.architecture) + "," + sql_quote(v.vendor) + "," + sql_quote(v.category) + "," +
           sql_quote(v.os_version) + "," + sql_quote(v.platform) + "," + sql_quote(v.cost) + "," +
           sql_quote(v.currency_code) +
           ") ON CONFLICT(app_name, version, vendor) DO UPDATE SET app_type=excluded.app_type, "
           "architecture=excluded.architecture, category=excluded.category, os_version=excluded.os_version, "
           "platform=excluded.platform" +
           // A price typed in the editor survives a re-scan of a file that has none.
           (v.cost_from_file ? ", cost=excluded.cost" : "") +
           (v.currency_from_file ? ", currency_code=excluded.currency_code" : "");
}

ScanImportTransaction::ScanImportTransaction(const std::string& path) : connection_(Connection::open(path)) {
    // The write lock from the start: no other writer can make a line wait on its own. The
    // savepoints' copies of the pages a line changes stay in memory.
    if (connection_ && !connection_->execute("PRAGMA temp_store = MEMORY; BEGIN IMMEDIATE;"))
        lose();
}

int ScanImportTransaction::licenses() const {
    return active() ? count_licenses(*connection_) : 0;
}

void ScanImportTransaction::skip_line() {
    ++tally_.lines;
    ++tally_.failed;
}

void ScanImportTransaction::store_line(const ScanValues& values) {
    ++tally_.lines;
    if (active() && connection_->execute("SAVEPOINT line;")) {
        if (connection_->execute(scan_upsert_sql(values))) {
            connection_->execute("RELEASE line;");
            return;
        }
        remember_error();
        if (connection_->in_transaction()) {
            connection_->execute("ROLLBACK TO line; RELEASE line;");
            ++tally_.failed;
            return;
        }
    }
    // No transaction began, or the engine ended it after a full disk or an I/O error.
    lose();
}

ImportTally ScanImportTransaction::commit() {
    if (active() && !connection_->execute("COMMIT;"))
        lose();
    return tally_;
}

void ScanImportTransaction::remember_error() {
    if (tally_.error.text.empty())
        tally_.error = connection_->failure();
}

void ScanImportTransaction::lose() {
    if (connection_) {
        remember_error();
        if (connection_->in_transaction())
            connection_->execute("ROLLBACK;");
    }
    connection_.reset();
    tally_.failed = tally_.lines;
}

} // namespace tessaroll
