#pragma once

#include "reports/report_row.h"

#include <cstdint>
#include <string>

namespace tessaroll {

class Query;

// A licence as the expired and expiring-soon reports name it.
struct DatedLicense {
    std::int64_t id = 0;
    std::string app_name{};
    std::string version{};
    std::string vendor{};
    std::string expiry_date{}; // as stored
    int days_left = 0;         // expiring soon: 0 on the day itself
    bool operator==(const DatedLicense&) const = default;
};

// Columns 0 to 4 of QUERY's row: id, app_name, version, vendor, expiry_date.
DatedLicense dated_license_from(const Query& query);

// The app name with " (version)" when there is one.
std::string dated_license_name(const DatedLicense& license);

// The cells of the reports' lists: the name, the publisher or "Unknown", the expiry date as stored.
ReportRow dated_license_cells(const DatedLicense& license);

} // namespace tessaroll
