/*
 * Writes the register as a JSON array, one object per licence, building the text by hand.
 * export_json_from loads every renewal grouped by licence id, runs the export query, and appends
 * one object per row with append_json_export_object. It hands the text to OutputFile whenever the
 * buffer reaches OutputFile::buffer_size, then calls committed. Every string goes through
 * append_json_escaped, which also replaces bytes that are not UTF-8. The identity and renewal
 * members appear only when a licence has them, so the last member written decides where the
 * trailing comma goes.
 */
#include "exchange/json_export.h"

#include "base/translation.h"
#include "base/utf8.h"
#include "exchange/exported_license.h"
#include "exchange/output_file.h"

#include <array>
#include <charconv>
#include <map>
#include <string_view>

namespace tessaroll {

namespace {

// Keys of the string members after "id", with their column in the query.
constexpr std::array<std::string_view, 17> string_keys = {
    "vendor",   "category", "app_name",    "version",          "licensee",    "license_key",
    "notes",    "type",     "expiry_date", "support_contact",  "app_type",    "cost",
    "currency", "platform", "os_version",  "license_interval", "architecture"};

// LAST drops the trailing comma, for the final member of an object.
void append_string_member(std::string& document, std::string_view key, std::string_view value, bool last) {
    document += "    \"";
    document += key;
    document += "\": \"";
    append_json_escaped(document, value);
    document += last ? "\"\n" : "\",\n";
}

// "uuid": "...",\n "stamps": {"column": [time, "device"], ...}, the stamps of the exported
// columns only.
void append_identity(std::string& out, const LicenseIdentity& identity, bool last) {
    out += "    \"uuid\": \"";
    append_json_escaped(out, identity.uuid);
    out += "\",\n    \"stamps\": {";
    bool first = true;
    for (std::size_t i = 0; i < identity.stamps.size(); ++i) {
        const FieldStamp& stamp = identity.stamps[i];
        // Unstamped columns are left out, so an identity with no stamps writes "stamps": {}.
        if (stamp.time <= 0)
            continue;
        // The first stamp gets no leading comma.
        out += first ? "\"" : ", \"";
        first = false;
        out += exported_columns[i];
        out += "\": [" + std::to_string(stamp.time) + ", \"";
        append_json_escaped(out, stamp.device);
        out += "\"]";
    }
    out += last ? "}\n" : "},\n";
}

// "renewals": [{...}, ...], one renewal a line, its members all strings.
void append_renewals(std::string& out, std::span<const Renewal> renewals) {
    out += "    \"renewals\": [";
    bool first = true;
    for (const Renewal& renewal : renewals) {
        // renewal_texts gives the values in the order of renewal_value_names, so values[i] pairs
        // with renewal_value_names[i].
        const std::array<std::string, 8> values = renewal_texts(renewal);
        // Each renewal object starts on a line of its own.
        out += first ? "\n      {" : ",\n      {";
        first = false;
        for (std::size_t i = 0; i < renewal_value_names.size(); ++i) {
            out += i > 0 ? ", \"" : "\"";
            out += renewal_value_names[i];
            out += "\": \"";
            append_json_escaped(out, values[i]);
            out += '"';
        }
        out += '}';
    }
    // The renewals member is only ever written last, so it never takes a trailing comma.
    out += "\n    ]\n";
}

} // namespace

void append_json_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Text the import stored as it came may hold bytes that are not UTF-8; each one becomes
    // U+FFFD so that the document stays valid JSON.
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    // Printable ASCII other than the double quote and backslash; 0x7F also counts as plain here.
    const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; };
    for (std::size_t i = 0; i < text.size();) {
        // Runs of characters that stand for themselves go over whole.
        std::size_t run = i;
        // Runs of plain bytes are copied in one append.
        while (run < text.size() && plain(static_cast<unsigned char>(text[run])))
            ++run;
        out.append(text, i, run - i);
        i = run;
        if (i == text.size())
            break;
        // An ill-formed sequence costs one byte per U+FFFD, and scanning resumes at the next byte.
        const auto character = utf8_character_at(text, i);
        if (!character) {
            out += replacement;
            ++i;
            continue;
        }
        // A well-formed multi-byte character is copied unchanged.
        if (character->length > 1) {
            out.append(text, i, character->length);
            i += character->length;
            continue;
        }
        // What is left is a single byte below 0x20, a double quote or a backslash.
        const char c = text[i++];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\u0022";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[(c >> 4) & 0x0f];
            out += hex[c & 0x0f];
        }
    }
}

std::string json_escape(const std::string& text) {
    std::string escaped;
    // Escaping never shrinks the text, so its input length is a lower bound on the result.
    escaped.reserve(text.size());
    append_json_escaped(escaped, text);
    return escaped;
}

void append_json_export_object(std::string& out, std::int64_t id,
                               std::span<const std::string_view, 18> columns,
                               std::span<const Renewal> renewals, const LicenseIdentity* identity) {
    // The id is written as a bare number; every other column value is written as a string.
    out += "  {\n    \"id\": " + std::to_string(id) + ",\n";
    // Query columns 0 to 16 pair with string_keys in order; column 17 is the attachment file name.
    for (std::size_t i = 0; i < string_keys.size(); ++i)
        append_string_member(out, string_keys[i], columns[i], false);
    const std::string_view attachment = columns[17];
    // has_attachment is not read from the query: it is 1 exactly when the attachment file name is
    // non-empty.
    out += attachment.empty() ? "    \"has_attachment\": 0,\n" : "    \"has_attachment\": 1,\n";
    // An identity with an empty UUID counts as none, and its stamps are not written.
    const bool identified = identity != nullptr && !identity->uuid.empty();
    // A licence without identity or renewals is written as it always was.
    append_string_member(out, "attachment_filename", attachment, !identified && renewals.empty());
    if (identified)
        append_identity(out, *identity, renewals.empty());
    if (!renewals.empty())
        append_renewals(out, renewals);
    out += "  }";
}

Outcome<> export_json(const std::string& database_path, const std::string& path) {
    // with_connection supplies the connection and passes on the outcome that export_json_from
    // returns.
    return with_connection(database_path, [&](const Connection& connection) {
        return export_json_from(connection, database_path, path);
    });
}

Outcome<> export_json_from(const Connection& connection, const std::string& database_path,
                           const std::string& path) {
    // All renewals are read before the licence query runs and grouped by licence id, so each row
    // finds its history with one map lookup.
    const Outcome<std::vector<Renewal>> renewals = all_renewals(connection);
    if (!renewals)
        return refusal(std::nullopt, renewals.reason());
    std::map<std::int64_t, std::vector<Renewal>> history;
    for (const Renewal& renewal : renewals.value())
        history[renewal.license_id].push_back(renewal);
    IdentityLookup identities(connection);
    Query query = json_export_rows(connection);
    if (!query.ok())
        return refusal(std::nullopt, connection.failure());
    OutputFile file(path, database_path);
    if (!file.is_open())
        return not_opened(file, path);
    // The text collects in piece and is flushed in chunks of at least buffer_size bytes.
    std::string piece = "[";
    bool first = true;
    std::array<std::string_view, 18> columns;
    while (query.next()) {
        // Query column 0 is the id, so the 18 string columns are 1 to 18; the views belong to the
        // current row and are used before next() moves on.
        for (std::size_t column = 0; column < columns.size(); ++column)
            columns[column] = query.text_view(static_cast<int>(column) + 1);
        piece += first ? "\n" : ",\n";
        first = false;
        const auto found = history.find(query.integer64(0));
        append_json_export_object(piece, query.integer64(0), columns,
                                  found == history.end() ? std::span<const Renewal>() : found->second,
                                  &identities.of(query.integer64(0)));
        // A flush happens only after a whole object, so each chunk ends between licences.
        if (piece.size() >= OutputFile::buffer_size) {
            file.write(piece);
            piece.clear();
        }
    }
    // A query that broke off part-way would export only some licences: nothing is left behind.
    if (!query.ok())
        return refusal(std::nullopt, connection.failure());
    // With no rows the file holds "[\n]".
    piece += "\n]";
    file.write(piece);
    // committed finishes the file at PATH and reports this success message.
    return committed(file, path,
                     {.title = tr("Success!"),
                      .text = fill(tr("Licenses were successfully exported to JSON:\n%1"), {path})});
}

} // namespace tessaroll
