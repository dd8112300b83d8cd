#pragma once

#include "base/outcome.h"
#include "store/connection.h"
#include "store/license_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaroll {

class Facts;

inline constexpr int max_licenses = 1024;
// The expiry date that stands for none.
inline constexpr const char* no_expiry_date = "2038-01-01";

// "SELECT COUNT(*) FROM licenses" in its own opening; 0 on any failure.
int count_licenses(const std::string& path);
// The same on an open connection, inside whatever transaction it holds.
int count_licenses(const Connection& connection);

// The box of add and duplicate at the record limit.
Message license_limit_message();

// The columns the editor shows (no attachment data, extension or checksum).
std::optional<LicenseRecord> fetch_license(const std::string& path, std::int64_t id);
// The same on an open connection, for a caller that reads many.
std::optional<LicenseRecord> fetch_license(const Connection& connection, std::int64_t id);

// New row with the record defaults; done with its id. Refused at the record limit (with the limit
// message) and when the register cannot be opened; failed, quietly, when the INSERT fails: the list
// is then refreshed as after success.
Outcome<std::int64_t> add_license(const std::string& path, const Facts& facts);

// The minimum OS version from a version string such as "Version 14.6.1 (Build 23G93)".
std::string os_version_from(const std::string& os_version_string);

// Copy of row id named "... Copy", done with the copy's id; as add_license, and refused quietly for
// a negative id. A copy that adds no row (its name exists already) has failed.
Outcome<std::int64_t> duplicate_license(const std::string& path, std::int64_t id);

// Whether another row has the same app name and version (the vendor is not compared).
bool find_duplicate_license(Connection& connection, const std::string& app_name, const std::string& version,
                            std::int64_t current_id);

// Rewrites every column but the id and the attachment; false when the statement failed.
bool update_license(Connection& connection, std::int64_t current_id, const LicenseRecord& values);

// Midnight of a "yyyy-MM-dd" day as seconds since 1970-01-01 00:00, both counted in local
// wall-clock time; nothing for a text that is no such day.
std::optional<std::int64_t> local_midnight_seconds(const std::string& day);

// SECONDS as local_midnight_seconds counts them, written "yyyy-MM-dd".
std::string day_text(std::int64_t seconds);

// Whether the editor takes an expiry date for a licence of TYPE (its date picker is enabled).
// A licence of any other type is saved with no_expiry_date and without a calendar reminder.
bool type_takes_expiry_date(const std::string& type);

// Save Changes: the app name, cost and expiry checks in their order, then, in one opening, the
// duplicate probe and the UPDATE of row ID with VALUES (its expiry_date already no_expiry_date when
// the licence has none). Each refusal and a failed UPDATE carry their "Error!" box.
Outcome<> save_license(const std::string& path, std::int64_t id, const LicenseRecord& values);

// The question before a licence is deleted.
Message delete_license_question();

// "DELETE FROM licenses WHERE id=" in its own opening; a failure carries its box.
Outcome<> delete_license(const std::string& path, std::int64_t id);

// The question before every licence is deleted.
Message delete_all_question();

// "DELETE FROM licenses" then "VACUUM;" in one opening; a failed DELETE carries its box.
Outcome<> delete_all_licenses(const std::string& path);

} // namespace tessaroll
