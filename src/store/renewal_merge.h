#pragma once

#include "store/renewals.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

class Connection;

// A renewal with the identity of the licence it belongs to, as two registers can compare it.
struct LicenseRenewal {
    std::string uuid;
    Renewal renewal;
};

// Every renewal of CONNECTION under its licence's identity; none for a register without renewals.
// Nothing when the table cannot be read or holds a row that is no renewal (a day that is no day,
// a price that is no number, a NUL in a text).
std::optional<std::vector<LicenseRenewal>> renewals_by_identity(const Connection& connection);

// The renewals of THERE that HERE lacks, for the licences that EXIST. Renewals alike in licence,
// day, new expiry, price and currency count as many as they are.
std::vector<LicenseRenewal> renewals_missing(const std::vector<LicenseRenewal>& here,
                                             const std::vector<LicenseRenewal>& there,
                                             const std::function<bool(const std::string&)>& exists);

// Adds each of WANTED that the register does not hold yet (counted as above) to the licence of its identity;
// one whose licence is not there is left out. False when a statement failed.
bool add_renewals_not_held(Connection& connection, const std::vector<LicenseRenewal>& wanted);

} // namespace tessaroll
