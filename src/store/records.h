#pragma once

#include "base/outcome.h"
#include "store/connection.h"
#include "store/license_merge.h"
#include "store/license_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

inline constexpr int max_licenses = 1024;
// The expiry date that stands for none.
inline constexpr const char* no_expiry_date = "2038-01-01";

// "SELECT COUNT(*) FROM licenses" in its own opening; 0 on any failure.
int count_licenses(const std::string& path);
// The same on an open connection, inside whatever transaction it holds.
int count_licenses(const Connection& connection);

// The box of add and duplicate at the record limit.
Message license_limit_message();

// The box for a licence that another writer deleted after this one read it.
Message license_gone_message();
// The refusal of an operation on such a licence: Problem::not_found with that box.
Failure license_not_found();

// The columns the editor shows (no attachment data, extension or checksum): done with the row;
// refused with Problem::not_found when there is none; failed with the engine's reason when the
// register cannot be opened or read.
Outcome<LicenseRecord> read_license(const std::string& path, std::int64_t id);
Outcome<LicenseRecord> read_license(const Connection& connection, std::int64_t id);

// Every licence, those columns and the id, in one query: VISIT sees each in turn (the same
// record, refilled).
Outcome<> for_each_license(const Connection& connection,
                           const std::function<void(const LicenseRecord&)>& visit);

// The same, nothing on any failure.
std::optional<LicenseRecord> fetch_license(const std::string& path, std::int64_t id);
// The same on an open connection, for a caller that reads many.
std::optional<LicenseRecord> fetch_license(const Connection& connection, std::int64_t id);

// What a new licence takes from the computer it is added on.
struct NewLicenseDefaults {
    std::string licensee;          // the user's full name
    std::string os_version_string; // the system's own words, such as "Version 14.6.1 (Build 23G93)"
    std::string currency_code;
    std::string architecture; // the pop-up entry of the processor; "Other" when empty
};

// New row with the record defaults; done with its id. The limit, the provisional name and the
// INSERT share one write transaction, so parallel adds all get a name and the limit stays exact.
// Refused at the record limit (with the limit message) and when the register cannot be opened;
// failed, quietly, when the INSERT fails: the list is then refreshed as after success.
Outcome<std::int64_t> add_license(const std::string& path, const NewLicenseDefaults& defaults);

// The minimum OS version from a version string such as "Version 14.6.1 (Build 23G93)".
std::string os_version_from(const std::string& os_version_string);

// Copy of row id named "... Copy", done with the copy's id; as add_license, and refused quietly for
// a negative id. A copy that adds no row has failed: with Problem::not_found when row ID is gone,
// with Problem::duplicate when its name exists already.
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

// The expiry date Save stores for the date picker's DAY: the day itself, or no_expiry_date for
// 1970-01-01, an earlier day or a text that is no day.
std::string stored_expiry_date(const std::string& day);

// Whether the editor takes an expiry date for a licence of TYPE (its date picker is enabled).
// A licence of any other type is saved with no_expiry_date and without a calendar reminder.
bool type_takes_expiry_date(const std::string& type);

// The values Save writes, made from the licence as it is stored now; a Failure ends the save
// with nothing written.
using LicenseEdit = std::function<Outcome<LicenseRecord>(const LicenseRecord& stored)>;

// Save Changes as one write transaction: reads row ID (refused with Problem::not_found and
// license_gone_message when it is gone), lets EDIT make the values from it, runs the app name,
// cost and expiry checks in their order on them, the duplicate probe and the UPDATE of row ID
// (VALUES' expiry_date already no_expiry_date when the licence has none). Done with the values
// written. Each refusal and a failed UPDATE carry their "Error!" box.
Outcome<LicenseRecord> save_license(const std::string& path, std::int64_t id, const LicenseEdit& edit);

// Save's checks of VALUES in their order (app name, cost, expiry, the duplicate probe) before
// anything is locked, so that a refusal is told at once while another writer holds the register,
// and even when it cannot be opened. save_license checks again what its merge made.
Outcome<> check_license_values(const std::string& path, std::int64_t id, const LicenseRecord& values);

// What Save Changes does when the same column was changed in the editor and elsewhere.
enum class ConflictChoice { refuse, keep_mine };

// The editor's Save Changes: the merge of what it LOADED, what the user EDITED and the licence as
// stored now. Columns changed both here and elsewhere are refused quietly with Problem::conflict,
// unless CHOICE keeps the user's values. LOADED of another id counts every column as the user's.
Outcome<LicenseRecord> save_edited_license(const std::string& path, std::int64_t id,
                                           const LoadedLicense& loaded, const LicenseRecord& edited,
                                           ConflictChoice choice);

// The question before a licence is deleted.
Message delete_license_question();

// "DELETE FROM licenses WHERE id=" in its own opening; a failure carries its box, and a DELETE
// that removed no row is refused with Problem::not_found and license_gone_message.
Outcome<> delete_license(const std::string& path, std::int64_t id);

// The question before every licence is deleted.
Message delete_all_question();

// "DELETE FROM licenses" then "VACUUM;" in one opening; a failed DELETE carries its box.
Outcome<> delete_all_licenses(const std::string& path);

} // namespace tessaroll
