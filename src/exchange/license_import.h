#pragma once

#include "base/outcome.h"
#include "exchange/exported_license.h"

#include <string>
#include <vector>

namespace tessaroll {

// Which of our exports a file is: told by the command, or by its first character ("[" begins a
// JSON export, anything else is taken for a CSV one).
enum class ExportFormat { csv, json, either };

// What an import of our own exports did.
struct LicenseImportTally {
    int added = 0;
    int updated = 0;
    int left_out = 0;           // the licences after the record limit stopped it
    bool limit_reached = false; // a licence to add met a full register
    int left_deleted = 0;       // licences of a file with identities that stay deleted here
    int conflicts = 0;          // values lost that both sides had changed, kept in the history
};

// The register holds no more than 1024 licences, each within its texts' ceilings; a bigger file is
// no export of ours, refused before it is read.
inline constexpr std::size_t max_export_bytes = 256u * 1024 * 1024;

// Reads the Tessaroll export at FILE_PATH a licence at a time and merges each in one transaction.
// A file whose licences carry identities merges as another copy of the register does, by
// identity and field by field, the later change stamp winning (register_merge.h), each licence
// gaining the renewals it carries that it does not have yet; the record limit refuses it whole.
// In a file without identities a licence with the same app name, version and publisher (an empty
// text and none alike) is updated, the others are added, until a licence to add meets the record
// limit. The columns the
// exports carry are written as they are; a merged licence keeps its attachment and calendar
// tick, a new one has neither; each licence gains the renewals it carries that it does not have
// yet. Done with the tally and the "Import Complete!" box; refused with an
// "Error!" box, changing nothing, when the file cannot be read, is larger than max_export_bytes,
// or is not one of our exports: its syntax, a NUL in a text, a text past its ceiling, or a licence
// Save would refuse (no app name, a cost that is no price of 0 or more, an expiry date that is no
// day, a subscription without one), a UUID or change stamp that is none, one identity twice, a
// stamp more than a day past this machine's clock, a file whose licences carry identities only in
// part, naming the line and column; failed with one when the
// register refuses the merge, which then stores nothing.
Outcome<LicenseImportTally> import_exported_licenses(const std::string& database_path,
                                                     const std::string& file_path, ExportFormat format);

} // namespace tessaroll
