#include "exchange/json_export.h"

#include "exchange/output_file.h"
#include "exchange/utf8.h"
#include "store/connection.h"

#include <array>
#include <string_view>

namespace tessaroll {

namespace {

// Keys of the string members after "id", with their column in the query.
constexpr std::array<std::string_view, 17> string_keys = {
    "vendor",   "category", "app_name",    "version",          "licensee",    "license_key",
    "notes",    "type",     "expiry_date", "support_contact",  "app_type",    "cost",
    "currency", "platform", "os_version",  "license_interval", "architecture"};

void append_string_member(std::string& document, std::string_view key, const std::string& value, bool last) {
    document += "    \"";
    document += key;
    document += "\": \"";
    document += json_escape(value);
    document += last ? "\"\n" : "\",\n";
}

} // namespace

std::string json_escape(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Text the import stored as it came may hold bytes that are not UTF-8; each one becomes
    // U+FFFD so that the document stays valid JSON.
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto character = utf8_character_at(text, i);
        if (!character) {
            escaped += replacement;
            ++i;
            continue;
        }
        if (character->length > 1) {
            escaped.append(text, i, character->length);
            i += character->length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\u0022";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                escaped += "\\u00";
                escaped += hex[(c >> 4) & 0x0f];
                escaped += hex[c & 0x0f];
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string json_export_object(int id, std::span<const std::string, 18> columns) {
    std::string object = "  {\n    \"id\": " + std::to_string(id) + ",\n";
    for (std::size_t i = 0; i < string_keys.size(); ++i)
        append_string_member(object, string_keys[i], columns[i], false);
    const std::string& attachment = columns[17];
    object += attachment.empty() ? "    \"has_attachment\": 0,\n" : "    \"has_attachment\": 1,\n";
    append_string_member(object, "attachment_filename", attachment, true);
    return object + "  }";
}

Outcome<> export_json(const std::string& database_path, const std::string& path) {
    return with_connection(
        database_path,
        [&](const Connection& connection) { return export_json_from(connection, database_path, path); },
        [](const Reason& why) { return Outcome<>(refusal(std::nullopt, why)); });
}

Outcome<> export_json_from(const Connection& connection, const std::string& database_path,
                           const std::string& path) {
    std::string document = "[";
    {
        Query query(connection, json_export_query);
        if (!query.ok())
            return refusal(std::nullopt, connection.failure());
        bool first = true;
        std::array<std::string, 18> columns;
        while (query.next()) {
            for (std::size_t column = 0; column < columns.size(); ++column)
                columns[column] = query.text(static_cast<int>(column) + 1);
            document += first ? "\n" : ",\n";
            first = false;
            document += json_export_object(query.integer(0), columns);
        }
        // A query that broke off part-way would export only some licences.
        if (!query.ok())
            return refusal(std::nullopt, connection.failure());
    }
    document += "\n]";

    OutputFile file(path, database_path);
    if (!file.is_open())
        return not_opened(file, path);
    file.write(document);
    return committed(file, path,
                     {.title = "Success!", .text = "Licenses were successfully exported to JSON:\n" + path});
}

} // namespace tessaroll
