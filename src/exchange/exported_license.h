#pragma once

#include "exchange/export_identity.h"
#include "store/exported_licenses.h"
#include "store/renewals.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

static_assert(exported_columns.size() == identity_stamped_columns);

// One licence as a reader found it: its texts, and the byte where each begins in the text it was
// read from.
struct ParsedLicense {
    ExportedLicense values;
    std::array<std::size_t, exported_columns.size()> offsets{};
    std::vector<Renewal> renewals; // where the format carries them
    LicenseIdentity identity;      // where the file carries it
};

// Where and why a file is not one of our exports: line and column counted from 1, the column in
// characters (a byte that is not UTF-8 counts as one).
struct ReadError {
    int line = 1;
    int column = 1;
    std::string what;
    bool operator==(const ReadError&) const = default;
};

// The licences a file holds, or where it stops being one of our exports.
struct ExportRead {
    std::vector<ExportedLicense> licenses;
    std::vector<std::vector<Renewal>> renewals; // each licence's, where the format carries them
    std::vector<LicenseIdentity> identities;    // each licence's, empty where the file has none
    std::optional<ReadError> error;
};

// The error WHAT at byte OFFSET of TEXT.
ReadError error_at(std::string_view text, std::size_t offset, std::string what);

} // namespace tessaroll
