/*
 * Converts a licence's identity (its UUID, the change stamps of its exported columns and its
 * renewals) to and from the texts of the CSV's identity columns. IdentityLookup reads that
 * identity from the store while an export is written. Stamps are matched to exported_columns by
 * position, which is also their index in LicenseIdentity::stamps. The readers check their text
 * piece by piece and return the reason for the first bad piece; what they filled before it stays
 * in their output. IdentityLookup reuses one identity and one stamp vector, so the reference of()
 * returns holds only until the next call.
 */
#include "exchange/export_identity.h"

#include "base/text.h"
#include "base/translation.h"
#include "exchange/exported_license.h"
#include "store/change_stamps.h"
#include "store/connection.h"
#include "store/sql_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessaroll {

namespace {

bool is_hex(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A linear search. The index found is also the field's slot in LicenseIdentity::stamps.
std::optional<std::size_t> exported_index(std::string_view field) {
    for (std::size_t i = 0; i < exported_columns.size(); ++i) {
        if (exported_columns[i] == field)
            return i;
    }
    return std::nullopt;
}

std::string amount_text(double amount) {
    char text[64];
    // std::to_chars without a format writes the shortest text that reads back to the same double:
    // 12.5 gives "12.5" and 10.0 gives "10".
    const auto result = std::to_chars(text, text + sizeof text, amount);
    return std::string(text, result.ptr);
}

// The pieces of TEXT between SEPARATORs; none for an empty text.
std::vector<std::string_view> pieces_of(std::string_view text, char separator) {
    // Separators at either end or side by side give empty pieces: "a;;b" gives "a", "", "b". An
    // empty text gives none at all, so an empty column means no stamps or renewals.
    std::vector<std::string_view> pieces;
    if (text.empty())
        return pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// "%" is escaped as well, so that unescaped can tell a literal % from an escape: "50%|x" becomes
// "50%25%7Cx".
void append_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '|')
            out += "%7C";
        else if (c == ';')
            out += "%3B";
        else
            out += c;
    }
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Takes at most the two characters after "%", upper-cased, so "%7c" reads as "|". A "%"
        // near the end leaves a shorter code and fails.
        const std::string code = ascii_upper(std::string(text.substr(i + 1, 2)));
        if (code == "25")
            out += '%';
        else if (code == "7C")
            out += '|';
        else if (code == "3B")
            out += ';';
        else
            return std::nullopt;
        // Steps past the two code characters; the loop adds the "%".
        i += 2;
    }
    return out;
}

} // namespace

IdentityLookup::IdentityLookup(const Connection& connection)
    : reader_(std::make_unique<LicenseStampReader>(connection)) {}

IdentityLookup::~IdentityLookup() = default;

const LicenseIdentity& IdentityLookup::of(std::int64_t id) {
    // Reset, so a licence without stamps does not keep the previous licence's stamps.
    identity_ = LicenseIdentity();
    // A failed read leaves the UUID empty, which means the licence has none.
    if (!reader_->read(id, identity_.uuid, stamps_))
        identity_.uuid.clear();
    for (const StoredStamp& stamp : stamps_) {
        // Stamps of fields that no export carries are dropped.
        if (const auto index = exported_index(stamp.field))
            identity_.stamps[*index] = {stamp.time, stamp.device};
    }
    return identity_;
}

std::optional<std::string> uuid_from_text(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Hyphens at 8, 13, 18 and 23 split the text 8-4-4-4-12.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !is_hex(text[i]))
            return std::nullopt;
    }
    // Upper-cased, so the same UUID written in either case compares equal.
    return ascii_upper(std::string(text));
}

bool is_device_text(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return false;
    for (const char c : text) {
        // Any ASCII letter (the hex ranges plus g–z and G–Z), any digit, or a hyphen.
        if (!is_hex(c) && !(c >= 'g' && c <= 'z') && !(c >= 'G' && c <= 'Z') && c != '-')
            return false;
    }
    return true;
}

std::optional<std::int64_t> stamp_from_text(std::string_view text) {
    std::int64_t stamp = 0;
    // At most 15 digits, so from_chars cannot overflow int64: max_export_stamp itself has 15. A
    // digits-only text this short always parses, so the result of from_chars needs no check.
    if (text.empty() || text.size() > 15 || !std::all_of(text.begin(), text.end(), is_ascii_digit))
        return std::nullopt;
    std::from_chars(text.data(), text.data() + text.size(), stamp);
    // 0 is refused because a time of 0 means no stamp.
    if (stamp < 1 || stamp > max_export_stamp)
        return std::nullopt;
    return stamp;
}

std::string stamps_text(const LicenseIdentity& identity) {
    std::string text;
    for (std::size_t i = 0; i < identity.stamps.size(); ++i) {
        const FieldStamp& stamp = identity.stamps[i];
        // Unstamped columns are left out. A piece reads, for example, "field=1700000000000:dev-1".
        if (stamp.time <= 0)
            continue;
        text += (text.empty() ? "" : ";") + std::string(exported_columns[i]) + "=" +
                std::to_string(stamp.time) + ":" + stamp.device;
    }
    return text;
}

std::optional<std::string> stamps_from_text(std::string_view text,
                                            std::array<FieldStamp, identity_stamped_columns>& stamps) {
    for (const std::string_view piece : pieces_of(text, ';')) {
        const std::size_t equals = piece.find('=');
        const std::size_t colon = piece.find(':');
        // The first ":" must follow the first "=". A device can hold no ":", so "f=1:d" splits
        // unambiguously, while "f:1=d" fails.
        if (equals == std::string_view::npos || colon == std::string_view::npos || colon < equals)
            return tr("a change stamp is not written field=time:device");
        const auto index = exported_index(piece.substr(0, equals));
        // A time already set means the field came twice. This relies on STAMPS beginning zeroed.
        if (!index || stamps[*index].time != 0)
            return tr("a change stamp names no column an export carries, or one twice");
        const auto time = stamp_from_text(piece.substr(equals + 1, colon - equals - 1));
        const std::string_view device = piece.substr(colon + 1);
        if (!time || !is_device_text(device))
            return tr("a change stamp with a time or device that is none");
        stamps[*index] = {*time, std::string(device)};
    }
    return std::nullopt;
}

std::array<std::string, 8> renewal_texts(const Renewal& renewal) {
    return {renewal.renewed_on,
            renewal.term,
            renewal.previous_expiry,
            renewal.new_expiry,
            amount_text(renewal.price),
            renewal.currency_code,
            renewal.previous_price ? amount_text(*renewal.previous_price) : std::string(),
            renewal.previous_currency_code};
}

std::optional<Renewal> renewal_from_texts(const std::array<std::string, 8>& texts) {
    const std::optional<double> price = whole_text_to_cost(texts[4]);
    const std::optional<double> previous = whole_text_to_cost(texts[6]);
    // Only renewed_on and new_expiry must be days; term and previous_expiry are taken as they are.
    // A price is required and must be finite. The previous price is checked only when its text is
    // not empty.
    if (!parse_day(texts[0]) || !parse_day(texts[3]) || !price || !std::isfinite(*price) ||
        (!texts[6].empty() && (!previous || !std::isfinite(*previous))))
        return std::nullopt;
    Renewal renewal;
    renewal.renewed_on = texts[0];
    renewal.term = texts[1];
    renewal.previous_expiry = texts[2];
    renewal.new_expiry = texts[3];
    renewal.price = *price;
    renewal.currency_code = texts[5];
    // An empty text leaves previous_price absent instead of zero.
    if (!texts[6].empty())
        renewal.previous_price = previous;
    renewal.previous_currency_code = texts[7];
    return renewal;
}

std::string renewals_text(std::span<const Renewal> renewals) {
    std::string text;
    for (const Renewal& renewal : renewals) {
        if (!text.empty())
            text += ';';
        const std::array<std::string, 8> values = renewal_texts(renewal);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += '|';
            append_escaped(text, values[i]);
        }
    }
    return text;
}

std::optional<std::string> renewals_from_text(std::string_view text, std::vector<Renewal>& renewals) {
    for (const std::string_view piece : pieces_of(text, ';')) {
        // Values cannot hold a raw "|" or ";", since renewals_text escapes both. Splitting is
        // therefore exact, and anything other than eight values is malformed.
        const std::vector<std::string_view> values = pieces_of(piece, '|');
        if (values.size() != renewal_value_names.size())
            return tr("a renewal is not eight values joined by |");
        std::array<std::string, 8> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::optional<std::string> value = unescaped(values[i]);
            if (!value)
                return tr("a % in a renewal that is not %25, %7C or %3B");
            texts[i] = std::move(*value);
        }
        std::optional<Renewal> renewal = renewal_from_texts(texts);
        if (!renewal)
            return tr("a renewal with a date or price that is none");
        // Appended, so RENEWALS keeps whatever it held before.
        renewals.push_back(std::move(*renewal));
    }
    return std::nullopt;
}

} // namespace tessaroll
