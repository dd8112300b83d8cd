#pragma once

#include "base/outcome.h"
#include "exchange/export_identity.h"
#include "store/exported_licenses.h"
#include "store/renewals.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaroll {

class Connection;

// Backslash doubled; double quote as \u0022; line feed, carriage return and tab as
// \n, \r and \t; every other control character as \u00XX; each byte that is not part of
// well-formed UTF-8 as U+FFFD.
std::string json_escape(const std::string& text);
// The same, appended to OUT.
void append_json_escaped(std::string& out, std::string_view text);

// One licence's object as the export writes it, from "  {" to "  }" without a line end after it,
// appended to OUT: ID, then the query's 18 columns after the id, then its IDENTITY ("uuid", and
// "stamps": {"column": [time, "device"], ...}) when it has one, then its RENEWALS when it has any.
void append_json_export_object(std::string& out, std::int64_t id,
                               std::span<const std::string_view, 18> columns,
                               std::span<const Renewal> renewals = {},
                               const LicenseIdentity* identity = nullptr);

// Every licence, sorted by app name, to a JSON file at PATH; the outcomes of export_csv.
Outcome<> export_json(const std::string& database_path, const std::string& path);
// The same on an open connection to the register at DATABASE_PATH.
Outcome<> export_json_from(const Connection& connection, const std::string& database_path,
                           const std::string& path);

} // namespace tessaroll
