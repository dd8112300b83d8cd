#pragma once

#include "base/outcome.h"
#include "reports/report_row.h"

#include <string>
#include <vector>

namespace tessaroll {

class Connection;

// COUNT / TOTAL as a percentage with one fraction digit ("33.3%"); "0%" when TOTAL is 0 or less.
std::string percent_text(int count, int total);

// One row per distinct value of COLUMN (a column name of licenses), most frequent first:
// the value or "(None)", its count, its share. Failed when the register cannot be read.
Outcome<std::vector<ReportRow>> breakdown_rows(const std::string& database_path, const std::string& column);
Outcome<std::vector<ReportRow>> breakdown_rows(const Connection& connection, const std::string& column);

} // namespace tessaroll
