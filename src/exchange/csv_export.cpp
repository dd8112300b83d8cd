/*
 * Writes every licence as one CSV line below a fixed header. export_csv_from loads all renewals
 * first and groups them by licence id, then starts the row query, and opens the output only after
 * both reads have been checked. csv_export_line passes each row's 18 columns through guarded_cell
 * and csv_quote, followed by the licence's UUID, change stamps and renewals.
 */
#include "exchange/csv_export.h"

#include "base/translation.h"
#include "exchange/export_identity.h"
#include "exchange/output_file.h"
#include "exchange/spreadsheet_guard.h"

#include <array>
#include <map>

namespace tessaroll {

std::string csv_quote(const std::string& text) {
    std::string doubled;
    doubled.reserve(text.size());
    for (const char c : text) {
        doubled.push_back(c);
        if (c == '"')
            doubled.push_back('"');
    }
    // The check comes after doubling, so a text with a double quote is always enclosed: ab"c gives
    // "ab""c".
    if (doubled.find_first_of(",\"\n\r") == std::string::npos)
        return doubled;
    return '"' + doubled + '"';
}

std::string csv_export_line(std::span<const std::string, 18> columns, std::span<const std::string> extra) {
    std::string line;
    for (std::size_t column = 0; column < 17; ++column) {
        line += csv_quote(guarded_cell(columns[column]));
        line += ',';
    }
    const std::string& attachment = columns[17];
    // HasAttachment is derived from the file-name column: an empty name writes 0, any other name
    // writes 1, and the name follows.
    line += attachment.empty() ? "0," : "1,";
    line += csv_quote(guarded_cell(attachment));
    for (const std::string& cell : extra) {
        line += ',';
        line += csv_quote(guarded_cell(cell));
    }
    line += '\n';
    return line;
}

Outcome<> export_csv(const std::string& database_path, const std::string& path) {
    return with_connection(database_path, [&](const Connection& connection) {
        return export_csv_from(connection, database_path, path);
    });
}

Outcome<> export_csv_from(const Connection& connection, const std::string& database_path,
                          const std::string& path) {
    const Outcome<std::vector<Renewal>> renewals = all_renewals(connection);
    if (!renewals)
        return refusal(std::nullopt, renewals.reason());
    // Grouping every renewal by licence id up front lets each row find its history with one map
    // lookup.
    std::map<std::int64_t, std::vector<Renewal>> history;
    for (const Renewal& renewal : renewals.value())
        history[renewal.license_id].push_back(renewal);
    IdentityLookup identities(connection);
    Query query = csv_export_rows(connection);
    if (!query.ok())
        return refusal(std::nullopt, connection.failure());

    OutputFile file(path, database_path);
    if (!file.is_open())
        return not_opened(file, path);
    file.write(csv_export_header);
    file.write(csv_identity_header);
    file.write("\n");
    std::array<std::string, 18> columns;
    std::array<std::string, 3> extra;
    while (query.next()) {
        // Query column 0 is the licence id, so the 18 export columns are read from columns 1 to
        // 18.
        for (std::size_t column = 0; column < columns.size(); ++column)
            columns[column] = query.text(static_cast<int>(column) + 1);
        const std::int64_t id = query.integer64(0);
        const LicenseIdentity& identity = identities.of(id);
        const auto renewed = history.find(id);
        extra[0] = identity.uuid;
        extra[1] = stamps_text(identity);
        // A licence with no renewals gets an empty Renewals cell.
        extra[2] = renewed == history.end() ? std::string() : renewals_text(renewed->second);
        file.write(csv_export_line(columns, extra));
    }
    // Rows that broke off part-way would leave an export missing licences.
    if (!query.ok())
        file.fail();
    return committed(
        file, path,
        {.title = tr("Success!"), .text = tr("Your licenses were successfully exported to a CSV file.\n")});
}

} // namespace tessaroll
