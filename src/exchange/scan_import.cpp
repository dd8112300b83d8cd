#include "exchange/scan_import.h"

#include "base/file_handles.h"
#include "base/translation.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/sql_text.h"

#include <optional>

namespace tessaroll {

namespace {

// The whole import on one connection in one transaction, a savepoint around each line: a line
// that fails takes back only itself, and the final COMMIT stores all the others in one step,
// so a crash part-way stores none of them.
class ImportTransaction {
  public:
    explicit ImportTransaction(const std::string& path) : connection_(Connection::open(path)) {
        // The write lock from the start: no other writer can make a line wait on its own. The
        // savepoints' copies of the pages a line changes stay in memory.
        if (connection_ && !connection_->execute("PRAGMA temp_store = MEMORY; BEGIN IMMEDIATE;"))
            lose();
    }

    // The licences in the register with the lines stored so far; 0 without a transaction,
    // when no line can be stored anyway.
    int licenses() const { return active() ? count_licenses(*connection_) : 0; }

    void skip_line() {
        ++tally_.lines;
        ++tally_.failed;
    }

    void store_line(const std::string& sql) {
        ++tally_.lines;
        if (active() && connection_->execute("SAVEPOINT line;")) {
            if (connection_->execute(sql)) {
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

    ImportTally commit() {
        if (active() && !connection_->execute("COMMIT;"))
            lose();
        return tally_;
    }

  private:
    bool active() const { return connection_ && connection_->in_transaction(); }

    void remember_error() {
        if (tally_.error.text.empty())
            tally_.error = connection_->failure();
    }

    // Nothing of this import is stored: every line read so far has failed, and so will the rest.
    void lose() {
        if (connection_) {
            remember_error();
            if (connection_->in_transaction())
                connection_->execute("ROLLBACK;");
        }
        connection_.reset();
        tally_.failed = tally_.lines;
    }

    std::optional<Connection> connection_;
    ImportTally tally_;
};

} // namespace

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

Message import_stopped_message() {
    return {.title = tr("Import Stopped!"),
            // TRANSLATORS: %1 is the most licences a register keeps.
            .text = fill(tr("The maximum license limit was reached (%1).\n"), {std::to_string(max_licenses)}),
            .kind = MessageKind::caution};
}

Outcome<ImportTally> import_scan_csv(const std::string& database_path, const std::string& file_path,
                                     const std::string& currency_code) {
    std::string why;
    File file = open_regular_stream(file_path, &why);
    if (!file)
        return refusal(std::nullopt, {.text = why});
    ScanCsvReader reader(file.get(), currency_code);
    if (const std::string& missing = reader.missing_columns(); !missing.empty())
        return refusal(Message{.title = tr("Error!"),
                               .text = fill(tr("CSV is missing required columns:\n%1\n"), {missing}),
                               .kind = MessageKind::rejected_file},
                       {.text = fill(tr("missing columns: %1"), {missing})});

    ImportTransaction import(database_path);
    bool limit_reached = false;
    while (auto line = reader.next()) {
        if (import.licenses() >= max_licenses) {
            limit_reached = true;
            break;
        }
        if (line->too_long)
            import.skip_line();
        else
            import.store_line(scan_upsert_sql(line->values));
    }
    file.reset();
    // Stored before any box is shown, so that no other program waits on the register meanwhile.
    ImportTally tally = import.commit();
    tally.limit_reached = limit_reached;
    if (tally.failed == 0)
        return {tally, Message{.title = tr("Import Complete!"),
                               .text = tr("The licenses were successfully imported and updated!\n"),
                               .kind = MessageKind::import_complete}};
    // TRANSLATORS: %1 is how many lines of the file could not be imported, %2 how many it has.
    const std::string counts = fill(trn("Some licenses could not be imported (%1 of %2 lines).\n",
                                        "Some licenses could not be imported (%1 of %2 lines).\n",
                                        static_cast<unsigned long>(tally.lines)),
                                    {std::to_string(tally.failed), std::to_string(tally.lines)});
    return {tally, Message{.title = tr("Import Complete!"),
                           .text = counts + (tally.error.text.empty() ? "" : tally.error.text + "\n"),
                           .kind = MessageKind::import_incomplete}};
}

} // namespace tessaroll
