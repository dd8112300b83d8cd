#pragma once

#include "store/license_record.h"

#include <string_view>
#include <vector>

namespace tessaroll {

// The values to save when the licence as stored may have changed since the editor loaded it.
struct LicenseMerge {
    LicenseRecord values;
    // Columns changed both in the editor and elsewhere, to values that would be written
    // differently; VALUES holds the editor's value for them.
    std::vector<std::string_view> conflicts;
};

// What the editor started from: the row as it was read, and the form's values right after loading
// it (the form shows some columns in its own way, a price with two decimals, an empty date as none).
struct LoadedLicense {
    LicenseRecord stored;
    LicenseRecord shown;
};

// Column by column over the columns Save writes: one the user did not change (EDITED equal to
// what was shown) takes the STORED value, so another writer's change survives; one the user
// changed takes the EDITED value. Every other column (the id, the attachment) is STORED's.
LicenseMerge merge_license_changes(const LoadedLicense& loaded, const LicenseRecord& edited,
                                   const LicenseRecord& stored);

// BASE with every column Save writes taken from FROM.
LicenseRecord with_saved_columns(const LicenseRecord& base, const LicenseRecord& from);

// Whether A and B hold the same values in every column Save writes.
bool same_saved_columns(const LicenseRecord& a, const LicenseRecord& b);

} // namespace tessaroll
