#pragma once

#include "store/connection.h"
#include "store/license_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaroll {

class Facts;
class Messages;

inline constexpr int max_licenses = 1024;

// What a command that writes rows did. Refused and not_opened end it quietly; after failed (the
// engine's code and text in error) the statement ran, so the caller refreshes as after success.
struct WriteOutcome {
    enum Kind { done, refused, not_opened, failed };
    Kind kind = done;
    std::int64_t id = -1; // the new row's id after an insert
    EngineError error{};
    explicit operator bool() const { return kind == done; }
};

// "SELECT COUNT(*) FROM licenses" in its own opening; 0 on any failure.
int count_licenses(const std::string& path);
// The same on an open connection, inside whatever transaction it holds.
int count_licenses(const Connection& connection);

// The limit check of add and duplicate: shows the limit message and returns
// false when the table holds max_licenses rows or more.
bool below_license_limit(const std::string& path, Messages& messages);

// The columns the editor shows (no attachment data, extension or checksum).
std::optional<LicenseRecord> fetch_license(const std::string& path, std::int64_t id);

// New row with the record defaults; refused (after the limit message) at the record limit.
WriteOutcome add_license(const std::string& path, const Facts& facts, Messages& messages);

// The minimum OS version from a version string such as "Version 14.6.1 (Build 23G93)".
std::string os_version_from(const std::string& os_version_string);

// Copy of row id named "... Copy"; refused for a negative id (quietly) and at the record limit.
// A copy that adds no row (its name exists already) is failed.
WriteOutcome duplicate_license(const std::string& path, std::int64_t id, Messages& messages);

// Whether another row has the same app name and version (the vendor is not compared).
bool find_duplicate_license(Connection& connection, const std::string& app_name, const std::string& version,
                            std::int64_t current_id);

// Rewrites every column but the id and the attachment; false when the statement failed.
bool update_license(Connection& connection, std::int64_t current_id, const LicenseRecord& values);

bool delete_license(Connection& connection, std::int64_t current_id);

// "DELETE FROM licenses" then "VACUUM;" in one opening.
WriteOutcome delete_all_licenses(const std::string& path);

} // namespace tessaroll
