/*
 * Reads a report query's row into a DatedLicense and turns that licence into the cells of the
 * expiry lists.
 */
#include "reports/dated_license.h"

#include "store/connection.h"

namespace tessaroll {

DatedLicense dated_license_from(const Query& query) {
    // std::stoll throws if column 0 does not start with a number.
    return {.id = std::stoll(query.text(0)),
            .app_name = query.text(1),
            .version = query.text(2),
            .vendor = query.text(3),
            .expiry_date = query.text(4)};
}

std::string dated_license_name(const DatedLicense& license) {
    // Example: app "Editor" with version "2" gives "Editor (2)"; an empty version gives just
    // "Editor".
    return license.version.empty() ? license.app_name : license.app_name + " (" + license.version + ")";
}

ReportRow dated_license_cells(const DatedLicense& license) {
    return {dated_license_name(license), license.vendor.empty() ? "Unknown" : license.vendor,
            license.expiry_date};
}

} // namespace tessaroll
