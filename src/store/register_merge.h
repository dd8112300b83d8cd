#pragma once

#include "base/outcome.h"
#include "store/license_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaroll {

class Connection;

// One licence the merge touched, named as the list names it.
struct MergedLicense {
    std::string uuid;
    std::string app_name;
    std::string version;
    std::string vendor;
    std::vector<std::string> fields; // an update's fields, in the table's order
};

// A value that lost although both registers changed it since they last met: it is kept in the
// register's conflict history.
struct MergeConflict {
    std::string uuid;
    std::string app_name;
    std::string field;
    std::string kept;  // the value the register holds after the merge; hidden_key for a key
    std::string other; // the value that lost; hidden_key for a key
};

struct MergeReport {
    std::vector<MergedLicense> added;
    std::vector<MergedLicense> updated;
    std::vector<MergedLicense> deleted;
    std::vector<MergedLicense> revived; // deleted here, changed there after the deletion
    std::vector<MergeConflict> conflicts;
    int renewals = 0; // renewals the other register holds and this one did not
    int licenses = 0; // licences in the register after the merge
    bool changes_nothing() const {
        return added.empty() && updated.empty() && deleted.empty() && revived.empty() && conflicts.empty() &&
               renewals == 0;
    }
};

// Merges the register SOURCE into TARGET, field by field: licences are matched by identity (and
// licences added apart with the same app name, version and publisher become one); per field the
// later stamp wins, ties going to the larger device id; a licence exists while its latest change
// is newer than its latest deletion; renewals of the licences that remain are the union of both
// registers' (a renewal is never edited). All in one write transaction of TARGET: BEFORE_WRITE runs
// once the write lock is held and before anything is written, and its failure ends the merge
// with nothing written; AFTER_WRITE runs in the same transaction once the merge is written, and
// its failure undoes the merge. A DRY_RUN reports and writes nothing. Refused, with nothing
// written, when the result would pass the record limit or SOURCE cannot be read as a register.
Outcome<MergeReport> merge_register(Connection& target, const Connection& source, bool dry_run,
                                    const std::function<Outcome<>()>& before_write,
                                    const std::function<Outcome<>()>& after_write = {});

} // namespace tessaroll
