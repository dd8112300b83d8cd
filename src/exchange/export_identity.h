#pragma once

#include "store/renewals.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

class Connection;
class LicenseStampReader;
struct StoredStamp;

// How many columns the exports carry (exported_columns); repeated here so that this header
// stands alone.
inline constexpr std::size_t identity_stamped_columns = 17;

// When and where a field last changed: milliseconds of the register's hybrid clock and the
// device id of the register that changed it. A time of 0 is no stamp (older than any).
struct FieldStamp {
    std::int64_t time = 0;
    std::string device;
    bool operator==(const FieldStamp&) const = default;
};

// A licence's identity and the stamps of the columns the exports carry, in their order.
struct LicenseIdentity {
    std::string uuid; // empty: the licence carries none
    std::array<FieldStamp, identity_stamped_columns> stamps{};
    bool operator==(const LicenseIdentity&) const = default;
};

// The latest stamp an export may carry: far past any clock, short of what the clock's arithmetic
// could overflow.
inline constexpr std::int64_t max_export_stamp = 999'999'999'999'999;

// The identity of each licence an export writes, read as it is written.
class IdentityLookup {
  public:
    explicit IdentityLookup(const Connection& connection);
    ~IdentityLookup();
    // Licence ID's identity and the stamps of its exported columns; empty when it has none.
    const LicenseIdentity& of(std::int64_t id);

  private:
    std::unique_ptr<LicenseStampReader> reader_;
    std::vector<StoredStamp> stamps_;
    LicenseIdentity identity_;
};

// The identity written upper-case when TEXT is a UUID (8-4-4-4-12 hexadecimal digits); nothing
// otherwise.
std::optional<std::string> uuid_from_text(std::string_view text);
// Whether TEXT can be a device id: 1 to 64 letters, digits and hyphens.
bool is_device_text(std::string_view text);
// TEXT as a stamp: decimal digits only, 1 to max_export_stamp.
std::optional<std::int64_t> stamp_from_text(std::string_view text);

// The stamps of the CSV's "Change Stamps" column: "field=time:device" for each stamped column,
// joined by ";", fields named as the register names its columns.
std::string stamps_text(const LicenseIdentity& identity);
// Reads that text into STAMPS; the reason when it is not such a text (an unknown or repeated
// field, a bad time or device).
std::optional<std::string> stamps_from_text(std::string_view text,
                                            std::array<FieldStamp, identity_stamped_columns>& stamps);

// A renewal's eight values as texts, in the order of renewal_value_names: days as "yyyy-MM-dd",
// prices as the shortest text that reads back the same, an absent previous price empty.
inline constexpr std::array<std::string_view, 8> renewal_value_names = {
    "renewed_on", "term",     "previous_expiry", "new_expiry",
    "price",      "currency", "previous_price",  "previous_currency"};
std::array<std::string, 8> renewal_texts(const Renewal& renewal);
// The renewal those texts give; nothing when a day or price is none.
std::optional<Renewal> renewal_from_texts(const std::array<std::string, 8>& texts);

// The CSV's "Renewals" column: each renewal's eight texts joined by "|", renewals joined by ";",
// and "%", "|" and ";" inside a text written %25, %7C and %3B.
std::string renewals_text(std::span<const Renewal> renewals);
// Reads that text; the reason when it is not such a text.
std::optional<std::string> renewals_from_text(std::string_view text, std::vector<Renewal>& renewals);

} // namespace tessaroll
