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
};

// The register holds no more than 1024 files' worth of text; a bigger file is no export of ours.
inline constexpr std::size_t max_export_bytes = 256u * 1024 * 1024;

// Merges LICENSES into the register in one transaction: a licence with the same app name,
// version and publisher (an empty text and none alike) is updated, the others are added, until
// a licence to add meets the record limit. The columns the exports carry are written as they
// are; a merged licence keeps its attachment and calendar tick, a new one has neither. Each
// licence gains the RENEWALS of the same index that it does not have yet.
Outcome<LicenseImportTally> merge_exported_licenses(const std::string& database_path,
                                                    const std::vector<ExportedLicense>& licenses,
                                                    const std::vector<std::vector<Renewal>>& renewals = {});

// Reads the Tessaroll export at FILE_PATH and merges it. Done with the tally and the "Import
// Complete!" box; refused with an "Error!" box when the file cannot be read or is not one of our
// exports (naming the line and column), changing nothing; failed with one when the register
// refuses the merge, which then stores nothing.
Outcome<LicenseImportTally> import_exported_licenses(const std::string& database_path,
                                                     const std::string& file_path, ExportFormat format);

} // namespace tessaroll
