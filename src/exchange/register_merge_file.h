#pragma once

#include "base/outcome.h"
#include "store/register_merge.h"

#include <string>

namespace tessaroll {

class Facts;

// The name the register at DATABASE_PATH is kept under before a merge writes it:
// "tsr_licenses.db.before-merge-yyyyMMdd-HHmmss" beside it.
std::string kept_before_merge_path(const std::string& database_path, const Facts& facts);

struct MergeDone {
    MergeReport report;
    std::string kept; // the kept copy; empty for a dry run
};

// Merges the register file at OTHER_PATH into the register at DATABASE_PATH in one transaction,
// after keeping the register as it is (owner-only) at kept_before_merge_path. A DRY_RUN keeps
// nothing and writes nothing. Refused with its "Error!" box, nothing written, when OTHER_PATH is
// the register itself or no readable register, or the merge would pass the record limit; failed
// with its box when the copy cannot be kept or the merge not written.
Outcome<MergeDone> merge_register_file(const std::string& database_path, const std::string& other_path,
                                       bool dry_run, const Facts& facts);

// The report as lines of text: one line per licence "added", "updated", "deleted", "revived"
// and per conflict, then the count.
std::string merge_report_text(const MergeDone& done, bool dry_run);

} // namespace tessaroll
