#pragma once

#include <cstdint>
#include <string>

namespace tessaroll {

// What is printed or shown for a licence key wherever the key itself is not revealed.
inline constexpr const char* hidden_key = "********";

// One row of the licenses table; NULL columns read as the empty text.
struct LicenseRecord {
    std::int64_t id = -1;
    std::string vendor;
    std::string category;
    std::string app_name;
    std::string version;
    std::string licensee;
    std::string license_key;
    std::string notes;
    std::string type;
    std::string expiry_date; // "yyyy-MM-dd"; "2038-01-01" stands for no expiry
    std::string support_contact;
    std::string app_type;
    std::string attachment_blob; // Base64; only the attachment operations read it
    std::string attachment_filename;
    std::string attachment_extension;
    std::string attachment_checksum;
    double cost = 0.0;
    std::string currency_code;
    std::string platform;
    std::string os_version;
    std::string license_interval;
    std::string architecture;
    int calendar_enabled = 0;

    bool operator==(const LicenseRecord&) const = default;
};

} // namespace tessaroll
