#pragma once

#include "base/outcome.h"
#include "store/exported_licenses.h"

#include <span>
#include <string>

namespace tessaroll {

class Connection;

// Doubles double quotes, and encloses the text in double quotes when it holds
// a comma, a double quote, a line feed or a carriage return.
std::string csv_quote(const std::string& text);

inline constexpr const char* csv_export_header =
    "Vendor,Category,App Name,Version,Licensee,License Key,Notes,Type,Expiry Date,Support,App Type,Cost,"
    "Currency,Platform,OS Version,License Interval,Architecture,HasAttachment,AttachmentFilename";

// The columns our exports add after those, for a licence's identity, change stamps and renewals
// (export_identity.h tells how each is written); a file without them is read as before.
inline constexpr const char* csv_identity_header = ",UUID,Change Stamps,Renewals";

// One licence's line (with its line end) from the query's 18 columns: the 17 texts quoted, then
// HasAttachment and the attachment's file name, then the EXTRA cells quoted.
std::string csv_export_line(std::span<const std::string, 18> columns,
                            std::span<const std::string> extra = {});

// Every licence to a CSV file at PATH, with its identity, change stamps and renewals: done with the
// "Success!" box. Refused quietly when the register does not open or the query fails; the file that cannot be
// created or written is told.
Outcome<> export_csv(const std::string& database_path, const std::string& path);
// The same on an open connection to the register at DATABASE_PATH.
Outcome<> export_csv_from(const Connection& connection, const std::string& database_path,
                          const std::string& path);

} // namespace tessaroll
