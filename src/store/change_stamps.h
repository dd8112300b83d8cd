#pragma once

#include "base/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace tessaroll {

class Connection;

// The columns whose changes are stamped one by one, in the table's order; the four attachment
// columns change together as the one field "attachment".
inline constexpr std::string_view stamped_columns[] = {
    "vendor",        "category", "app_name",    "version",          "licensee",     "license_key",
    "notes",         "type",     "expiry_date", "support_contact",  "app_type",     "cost",
    "currency_code", "platform", "os_version",  "license_interval", "architecture", "calendar_enabled"};
inline constexpr std::string_view attachment_field = "attachment";
inline constexpr std::string_view attachment_columns[] = {"attachment_blob", "attachment_filename",
                                                          "attachment_extension", "attachment_checksum"};

// Gives the register at CONNECTION its identity, stamp, tombstone and clock tables and the
// triggers that keep them, an identity and first stamps to every licence that lacks them, and a
// device id of its own: a new one when the file was made on another machine or at another path.
// The first failure, when a step fails.
std::optional<Reason> prepare_change_stamps(Connection& connection);

// The statements that create the triggers keeping the stamps, each harmless when its trigger exists.
std::vector<std::string> stamp_triggers();

// Whether the licenses table has every column the stamps follow (a damaged or foreign layout
// may lack some; such a register is left without stamps).
bool takes_change_stamps(const Connection& connection);

// Whether the register has the tables and triggers prepare_change_stamps makes.
bool has_change_stamps(const Connection& connection);

// The latest change stamp another copy or a file may bring: a day past this machine's clock, or
// past the register's when that is ahead. A stamp beyond it would win every later change made here.
std::int64_t change_stamp_ceiling(const Connection& connection);

// The register's device id; empty when it has none.
std::string register_device(const Connection& connection);

// The identity of licence ID; empty when it has none.
std::string license_uuid(const Connection& connection, long long id);

// The row id of the live licence with identity UUID, or of the licence that identity became an
// alias of when two licences became one; nothing when it is deleted or unknown.
std::optional<long long> license_id_of_uuid(const Connection& connection, const std::string& uuid);

// One stamp of a licence's field as the register keeps it.
struct StoredStamp {
    std::string field;
    long long time = 0;
    std::string device;
};

// The identity and stamps of one licence at a time, each read by its key, so that an export of
// any size holds one licence's at a time.
class LicenseStampReader {
  public:
    explicit LicenseStampReader(const Connection& connection);
    LicenseStampReader(const LicenseStampReader&) = delete;
    LicenseStampReader& operator=(const LicenseStampReader&) = delete;
    ~LicenseStampReader();

    // The identity of licence ID into UUID and its stamps into STAMPS; false when it has none
    // (or the register keeps none).
    bool read(long long id, std::string& uuid, std::vector<StoredStamp>& stamps);

  private:
    sqlite3_stmt* identity_ = nullptr;
    sqlite3_stmt* stamps_ = nullptr;
};

// A random upper-case UUID (version 4), made by the engine.
std::string new_uuid(const Connection& connection);

} // namespace tessaroll
