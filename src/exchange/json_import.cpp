/*
 * Parses one exported licence object from JSON text into a ParsedLicense, with a hand-written
 * reader that checks structure, keys and values as it goes. JsonReader walks text_ with the cursor
 * at_. Each parsing method returns false on failure after recording the first error and its
 * offset, and callers pass that false straight up. Keys are matched against the members table and
 * then the optional renewals, uuid and stamps. One bitset across both tables catches repeated keys
 * and missing required ones. read_exported_json passes a whole file to read_whole_export.
 */
#include "exchange/json_import.h"

#include "base/text.h"
#include "base/translation.h"
#include "base/utf8.h"
#include "exchange/export_identity.h"
#include "exchange/export_stream.h"
#include "store/renewals.h"
#include "store/sql_text.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>

namespace tessaroll {

namespace {

// What a member of an exported licence holds: the text of a column, or a number that is read
// and checked but not imported.
enum class MemberKind { column, id, has_attachment, ignored_string };

// column is used only when kind is MemberKind::column; it is the index into the licence's values
// and offsets.
struct Member {
    std::string_view key;
    MemberKind kind;
    std::size_t column = 0;
};

// A member's position here is also its bit in the reader's seen bitset, so entries must not be
// reordered without regard to that.
constexpr std::array<Member, 20> members = {{
    {"id", MemberKind::id},
    {"vendor", MemberKind::column, 0},
    {"category", MemberKind::column, 1},
    {"app_name", MemberKind::column, 2},
    {"version", MemberKind::column, 3},
    {"licensee", MemberKind::column, 4},
    {"license_key", MemberKind::column, 5},
    {"notes", MemberKind::column, 6},
    {"type", MemberKind::column, 7},
    {"expiry_date", MemberKind::column, 8},
    {"support_contact", MemberKind::column, 9},
    {"app_type", MemberKind::column, 10},
    {"cost", MemberKind::column, 11},
    {"currency", MemberKind::column, 12},
    {"platform", MemberKind::column, 13},
    {"os_version", MemberKind::column, 14},
    {"license_interval", MemberKind::column, 15},
    {"architecture", MemberKind::column, 16},
    {"has_attachment", MemberKind::has_attachment},
    {"attachment_filename", MemberKind::ignored_string},
}};

// The members an export leaves out when the licence has none: the renewal history, the identity
// and its change stamps.
constexpr std::array<std::string_view, 3> optional_members = {"renewals", "uuid", "stamps"};
// Slots 0 to 19 are the required members, then 20 for "renewals", 21 for "uuid" and 22 for
// "stamps".
constexpr std::size_t member_slots = members.size() + optional_members.size();

// The members of one renewal, every one a string.
constexpr const auto& renewal_keys = renewal_value_names;

// -1 for any character that is not a hexadecimal digit.
int hex_value(char c) {
    if (is_ascii_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Every parsing step returns false at its first error; only the first error is kept, and the
// cursor is not rewound.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // One licence object that is the whole text.
    std::variant<ParsedLicense, ReadError> licence_record() {
        // Only values that were actually read are set in license; an error result discards it.
        ParsedLicense license;
        if (licence(license)) {
            space();
            // Anything other than white space after the closing brace is an error.
            if (at_ != text_.size())
                fail(tr("a licence is followed by , or ]"));
        }
        // error_ is checked rather than licence's result because the trailing-text check fails
        // without returning false.
        if (error_)
            return *error_;
        return license;
    }

  private:
    bool licence(ParsedLicense& license) {
        if (!take('{'))
            return fail(tr("each licence is an object, beginning with {"));
        std::bitset<member_slots> seen;
        space();
        // "{}" passes this step but then fails the missing-member check below.
        if (!take('}')) {
            do {
                if (!member(license, seen))
                    return false;
                space();
            } while (take(','));
            if (!take('}'))
                return fail(tr("a member is followed by , or }"));
        }
        // Each of the 20 required members must appear; the error points at the closing brace.
        for (std::size_t m = 0; m < members.size(); ++m) {
            if (!seen[m])
                return fail_at(at_ - 1, fill(tr("the member \"%1\" is missing"), {members[m].key}));
        }
        // Stamps (slot 22) without a uuid (slot 21) are rejected; a uuid without stamps is
        // allowed.
        if (seen[members.size() + 2] && !seen[members.size() + 1])
            return fail_at(at_ - 1, tr("change stamps without the \"uuid\" they belong to"));
        return true;
    }

    bool member(ParsedLicense& license, std::bitset<member_slots>& seen) {
        space();
        const std::size_t key_at = at_;
        std::string key;
        if (!string(key))
            return false;
        std::size_t m = 0;
        // When the key is not a required member, m is 20 plus its index among the optional
        // members. For example "uuid" gives 21, and an unknown key gives 20 plus 3 from
        // std::find's end, which is member_slots.
        while (m < members.size() && members[m].key != key)
            ++m;
        if (m == members.size())
            m += static_cast<std::size_t>(std::find(optional_members.begin(), optional_members.end(), key) -
                                          optional_members.begin());
        if (m == member_slots)
            return fail_at(key_at, fill(tr("there is no member \"%1\" in a Tessaroll export"), {key}));
        // A second occurrence of any key is rejected even when both values would be valid.
        if (seen[m])
            return fail_at(key_at, fill(tr("the member \"%1\" appears twice"), {key}));
        // The key is marked seen before its value is parsed; a bad value ends the parse anyway.
        seen[m] = true;
        space();
        if (!take(':'))
            return fail(tr("a member name is followed by :"));
        space();
        // The slot number picks the parser: below 20 a table member, then renewals, uuid and
        // stamps in that order.
        if (m < members.size())
            return value(members[m], license);
        if (m == members.size())
            return renewal_list(license.renewals);
        if (m == members.size() + 1)
            return uuid(license.identity.uuid);
        return stamp_object(license.identity.stamps);
    }

    bool uuid(std::string& out) {
        const std::size_t value_at = at_;
        std::string text;
        // The opening quote is checked first so that a non-string value gets this message rather
        // than string()'s.
        if (at_ == text_.size() || text_[at_] != '"')
            return fail(tr("\"uuid\" is a string in double quotes"));
        if (!string(text))
            return false;
        // The canonical form from uuid_from_text is stored, not the text as written.
        const std::optional<std::string> canonical = uuid_from_text(text);
        if (!canonical)
            return fail_at(value_at, tr("the UUID is not one"));
        out = *canonical;
        return true;
    }

    // {"column": [time, "device"], ...}
    bool stamp_object(std::array<FieldStamp, identity_stamped_columns>& stamps) {
        if (!take('{'))
            return fail(tr("\"stamps\" is an object, beginning with {"));
        space();
        if (take('}'))
            return true;
        do {
            space();
            const std::size_t key_at = at_;
            std::string key;
            if (!string(key))
                return false;
            std::size_t column = 0;
            while (column < exported_columns.size() && exported_columns[column] != key)
                ++column;
            // A column whose stamp already has a nonzero time counts as named twice.
            if (column == exported_columns.size() || stamps[column].time != 0)
                return fail_at(key_at, tr("a change stamp names no column an export carries, or one twice"));
            space();
            if (!take(':'))
                return fail(tr("a member name is followed by :"));
            space();
            if (!field_stamp(stamps[column]))
                return false;
            space();
        } while (take(','));
        return take('}') || fail(tr("a change stamp is followed by , or }"));
    }

    // [time, "device"]
    bool field_stamp(FieldStamp& stamp) {
        const std::size_t opening = at_;
        if (!take('['))
            return fail(tr("a change stamp is [time, \"device\"]"));
        space();
        const std::size_t time_at = at_;
        // The digits that whole_number consumed are handed to stamp_from_text; a time it rejects
        // fails like a non-number.
        const bool number = whole_number();
        const std::optional<std::int64_t> time =
            number ? stamp_from_text(text_.substr(time_at, at_ - time_at)) : std::nullopt;
        std::string device;
        space();
        // Errors about the time or the device point at the opening bracket.
        if (!time || !take(','))
            return fail_at(opening, tr("a change stamp with a time or device that is none"));
        space();
        // The device must be a string and must pass is_device_text.
        if (at_ == text_.size() || text_[at_] != '"' || !string(device) || !is_device_text(device))
            return fail_at(opening, tr("a change stamp with a time or device that is none"));
        space();
        if (!take(']'))
            return fail(tr("a change stamp is [time, \"device\"]"));
        stamp = {*time, std::move(device)};
        return true;
    }

    bool renewal_list(std::vector<Renewal>& renewals) {
        if (!take('['))
            return fail(tr("\"renewals\" is an array, beginning with ["));
        space();
        if (take(']'))
            return true;
        do {
            space();
            // A default Renewal is appended and then filled; on failure the whole read fails, so a
            // half-filled entry is never used.
            if (!renewal(renewals.emplace_back()))
                return false;
            space();
        } while (take(','));
        return take(']') || fail(tr("a renewal is followed by , or ]"));
    }

    bool renewal(Renewal& renewal) {
        const std::size_t opening = at_;
        std::array<std::string, renewal_keys.size()> texts;
        std::bitset<renewal_keys.size()> seen;
        if (!take('{'))
            return fail(tr("each renewal is an object, beginning with {"));
        // A do-while with no check for "}", so "{}" fails in string() on the missing name.
        do {
            space();
            const std::size_t key_at = at_;
            std::string key;
            if (!string(key))
                return false;
            std::size_t k = 0;
            while (k < renewal_keys.size() && renewal_keys[k] != key)
                ++k;
            // An unknown key and a repeated key share one message.
            if (k == renewal_keys.size() || seen[k])
                return fail_at(
                    key_at, fill(tr("there is no member \"%1\" in a renewal, or it appears twice"), {key}));
            seen[k] = true;
            space();
            if (!take(':'))
                return fail(tr("a member name is followed by :"));
            space();
            if (at_ == text_.size() || text_[at_] != '"')
                return fail(fill(tr("\"%1\" is a string in double quotes"), {key}));
            if (!string(texts[k]))
                return false;
            space();
        } while (take(','));
        if (!take('}'))
            return fail(tr("a member is followed by , or }"));
        // Every renewal member must be present.
        if (!seen.all())
            return fail_at(opening, tr("a renewal lacks one of its members"));
        // renewal_from_texts turns the collected strings into a Renewal and gives nothing when a
        // date or price does not parse.
        std::optional<Renewal> read = renewal_from_texts(texts);
        if (!read)
            return fail_at(opening, tr("a renewal with a date or price that is none"));
        renewal = std::move(*read);
        return true;
    }

    bool value(const Member& member, ParsedLicense& license) {
        const std::size_t value_at = at_;
        switch (member.kind) {
        case MemberKind::column:
        case MemberKind::ignored_string: {
            // attachment_filename must still be a valid string, but its value is dropped.
            if (at_ == text_.size() || text_[at_] != '"')
                return fail(fill(tr("\"%1\" is a string in double quotes"), {member.key}));
            std::string text;
            if (!string(text))
                return false;
            if (member.kind == MemberKind::column) {
                license.values[member.column] = std::move(text);
                // The value's offset is kept so that later checks can point at it in the text.
                license.offsets[member.column] = value_at;
            }
            return true;
        }
        case MemberKind::id:
            // The id is checked for form only and not imported.
            if (!whole_number())
                return fail_at(value_at, fill(tr("\"%1\" is a whole number"), {member.key}));
            return true;
        case MemberKind::has_attachment:
            // Exactly one character, 0 or 1; "-0", "01" and "1.0" all fail.
            if (!whole_number() || at_ - value_at != 1 || (text_[value_at] != '0' && text_[value_at] != '1'))
                return fail_at(value_at, fill(tr("\"%1\" is 0 or 1"), {member.key}));
            return true;
        }
        // Reached only for a kind outside the enum.
        return false;
    }

    // -?(0|[1-9][0-9]*), with no fraction or exponent after it.
    bool whole_number() {
        // An optional leading minus.
        take('-');
        if (at_ == text_.size() || !is_ascii_digit(text_[at_]))
            return false;
        // A leading 0 ends the integer part, so "012" stops after the 0 and fails the check below.
        if (text_[at_++] != '0') {
            while (at_ < text_.size() && is_ascii_digit(text_[at_]))
                ++at_;
        }
        // The number must not run on into more digits, a fraction or an exponent; "12.5" and "1e3"
        // are rejected. at_ has advanced either way.
        return at_ == text_.size() ||
               (!is_ascii_digit(text_[at_]) && text_[at_] != '.' && text_[at_] != 'e' && text_[at_] != 'E');
    }

    bool string(std::string& out) {
        const std::size_t opening = at_;
        if (!take('"'))
            return fail(tr("a name in double quotes comes here"));
        for (;;) {
            // An unterminated string is reported at its opening quote.
            if (at_ == text_.size())
                return fail_at(opening, tr("the string that begins here is never closed"));
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (c < 0x20) {
                return fail(tr("a control character that is not written as an escape"));
            } else if (const auto character = utf8_character_at(text_, at_)) {
                out.append(text_.substr(at_, character->length));
                at_ += character->length;
            } else {
                return fail(tr("a byte that is not UTF-8"));
            }
        }
    }

    bool escape(std::string& out) {
        const std::size_t backslash = at_++;
        if (at_ == text_.size())
            return fail_at(backslash, tr("an escape cut short"));
        const char kind = text_[at_++];
        static constexpr std::string_view plain = "\"\\/bfnrt";
        static constexpr std::string_view meant = "\"\\/\b\f\n\r\t";
        // plain and meant pair up by position: 'n' at index 5 gives the line feed at index 5.
        if (const auto found = plain.find(kind); found != std::string_view::npos) {
            out += meant[found];
            return true;
        }
        if (kind != 'u')
            return fail_at(backslash, tr("an escape JSON does not have"));
        char32_t code = 0;
        if (!hex4(code))
            return fail_at(backslash, tr("\\u is followed by four hexadecimal digits"));
        if (code >= 0xD800 && code <= 0xDBFF) {
            char32_t low = 0;
            const bool paired = text_.substr(at_, 2) == "\\u";
            if (paired)
                at_ += 2;
            if (!paired || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return fail_at(backslash, tr("a surrogate without its other half"));
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return fail_at(backslash, tr("a surrogate without its other half"));
        } else if (code == 0) {
            return fail_at(backslash, tr("a NUL character, which no licence text holds"));
        }
        // Every code point that reaches here is a valid scalar value, encoded into out as UTF-8.
        append_utf8(out, code);
        return true;
    }

    bool hex4(char32_t& code) {
        // Relies on at_ never passing the end, so the subtraction cannot wrap.
        if (text_.size() - at_ < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(text_[at_ + i]);
            if (digit < 0)
                return false;
            // Digits accumulate onto code, so callers start it at zero.
            code = code * 16 + static_cast<char32_t>(digit);
        }
        at_ += 4;
        return true;
    }

    void space() {
        // The four white-space characters JSON allows.
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool take(char c) {
        if (at_ == text_.size() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    // Keeps the first error; false, for the caller to return.
    bool fail(std::string what) { return fail_at(at_, std::move(what)); }
    // An outer step failing after an inner one keeps the inner, more precise message and offset.
    bool fail_at(std::size_t offset, std::string what) {
        if (!error_)
            error_ = error_at(text_, offset, std::move(what));
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::optional<ReadError> error_;
};

} // namespace

// The whole of OBJECT must be the one licence object, with only white space around it.
std::variant<ParsedLicense, ReadError> read_json_licence_record(std::string_view object) {
    return JsonReader(object).licence_record();
}

// Whole files go to read_whole_export with true.
ExportRead read_exported_json(std::string_view text) {
    return read_whole_export(text, true);
}

} // namespace tessaroll
