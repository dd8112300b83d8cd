#include "exchange/csv_export.h"

#include "exchange/file_stamp.h"
#include "exchange/output_file.h"
#include "platform/platform.h"
#include "store/connection.h"

namespace tessaroll {

std::string csv_quote(const std::string& text) {
    std::string doubled;
    doubled.reserve(text.size());
    for (const char c : text) {
        doubled.push_back(c);
        if (c == '"')
            doubled.push_back('"');
    }
    if (doubled.find_first_of(",\"\n\r") == std::string::npos)
        return doubled;
    return '"' + doubled + '"';
}

void export_csv(const std::string& database_path, const Platform& platform) {
    const std::string proposed = "Tessaroll Licenses_" + file_stamp(platform.facts) + ".csv";
    const std::string path = platform.dialogs.save_file("Export CSV", proposed, {{"CSV Files", "*.csv"}});
    if (path.empty())
        return;

    auto connection = Connection::open(database_path);
    if (!connection)
        return;
    Query query(*connection, csv_export_query);
    if (!query.ok())
        return;

    OutputFile file(path, database_path);
    if (!file.is_open()) {
        platform.services.bring_to_front();
        platform.messages.show_message(
            "Error!", (file.refused() ? "Could not write file: " : "Could not create file: ") + path,
            IconKind::stop);
        return;
    }
    file.write(csv_export_header);
    file.write("\n");
    std::string line;
    while (query.next()) {
        line.clear();
        for (int column = 0; column < 17; ++column) {
            line += csv_quote(query.text(column));
            line += ',';
        }
        const std::string attachment = query.text(17);
        line += attachment.empty() ? "0," : "1,";
        line += csv_quote(attachment);
        line += '\n';
        file.write(line);
    }
    // Rows that broke off part-way would leave an export missing licences.
    if (!query.ok())
        file.fail();
    const bool written = file.commit();

    platform.services.bring_to_front();
    if (written)
        platform.messages.show_message(
            "Success!", "Your licenses were successfully exported to a CSV file.\n", IconKind::app);
    else
        platform.messages.show_message("Error!", "Could not write file: " + path, IconKind::stop);
}

} // namespace tessaroll
