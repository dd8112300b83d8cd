/*
 * Turns a scanner CSV into licence records and picks the message box that reports the result.
 * import_scan_csv opens the file and lets ScanCsvReader check the header. It then feeds each data
 * line to a ScanImportTransaction, commits once, and chooses a box from the tally.
 * import_stopped_message supplies the separate box for a run that reached the record limit.
 */
#include "exchange/scan_import.h"

#include "base/file_handles.h"
#include "base/translation.h"
#include "store/records.h"

#include <optional>

namespace tessaroll {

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

    ScanImportTransaction import(database_path);
    bool limit_reached = false;
    while (auto line = reader.next()) {
        // The limit is checked before each line is stored, so a full register stops the loop with
        // the remaining lines unread rather than counted as failed; limit_reached tells the caller
        // to show import_stopped_message.
        if (import.licenses() >= max_licenses) {
            limit_reached = true;
            break;
        }
        if (line->too_long)
            import.skip_line();
        else
            import.store_line(line->values);
    }
    file.reset();
    // Stored before any box is shown, so that no other program waits on the register meanwhile.
    ImportTally tally = import.commit();
    tally.limit_reached = limit_reached;
    // Without failed lines the plain completion box is returned; otherwise the box counts failed
    // against all lines, e.g. 3 failed of 40 read gives "(3 of 40 lines)", and appends the
    // commit's error text when there is one.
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
