#pragma once

#include "base/outcome.h"
#include "reports/dated_license.h"
#include "reports/report_row.h"

#include <string>
#include <vector>

namespace tessaroll {

class Connection;

// The box when no licence has expired.
Message no_expired_licenses_message();

// The expired licences, oldest expiry first; failed, with its box, when the register cannot be read.
Outcome<std::vector<DatedLicense>> expired_license_list(const std::string& database_path);
Outcome<std::vector<DatedLicense>> expired_license_list(const Connection& connection);

// The count, then the rows as the list's cells (dated_license_cells), oldest expiry first. Without any, done
// with no rows and the no_expired_licenses_message box. Failed, with its box, when the register cannot be
// read.
Outcome<std::vector<ReportRow>> expired_licenses(const std::string& database_path);
Outcome<std::vector<ReportRow>> expired_licenses(const Connection& connection);

} // namespace tessaroll
