#include "exchange/attachments.h"

#include "base/file_handles.h"
#include "exchange/digest.h"
#include "exchange/output_file.h"
#include "platform/platform.h"
#include "store/connection.h"
#include "store/sql_text.h"

#include <sys/stat.h>

namespace tessaroll {

namespace {

std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole file, or nothing when it cannot be read in full.
std::optional<std::string> read_whole_file(const std::string& path, std::size_t size) {
    const FileDescriptor file = open_regular_file(path);
    if (!file.is_open())
        return std::nullopt;
    return read_exactly(file.get(), size);
}

} // namespace

std::string attachment_extension(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = file_name.substr(dot + 1);
    if (extension.find(' ') != std::string::npos)
        return {};
    return extension;
}

std::optional<std::string> attach_file(const std::string& database_path, std::int64_t current_record_id,
                                       const Platform& platform) {
    if (current_record_id < 0)
        return std::nullopt;
    const std::string path = platform.dialogs.open_file("Select File", {{"All Files", "*.*"}});
    if (path.empty())
        return std::nullopt;

    const std::string name = file_name_of(path);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || info.st_size < 1 ||
        info.st_size > max_attachment_size) {
        platform.services.bring_to_front();
        platform.messages.show_message("Error!", "The attachment is too large (a max of 1 MB is allowed).\n",
                                       IconKind::stop);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto bytes = read_whole_file(path, size);
    if (!bytes)
        return std::nullopt;

    auto connection = Connection::open(database_path);
    if (!connection)
        return std::nullopt;
    const std::string sql = "UPDATE licenses SET attachment_blob=" + sql_quote(base64_encode(*bytes)) +
                            ",attachment_extension=" + sql_quote(attachment_extension(name)) +
                            ",attachment_checksum=" + sql_quote(md5_hex(*bytes)) +
                            ",attachment_filename=" + sql_quote(name) +
                            " WHERE id=" + sql_integer(current_record_id);
    if (!connection->execute(sql)) {
        platform.services.bring_to_front();
        platform.messages.show_message(
            "Error!", "The attachment failed: " + connection->error_message() + "\n", IconKind::stop);
        return std::nullopt;
    }
    const std::string label = name + " (" + std::to_string(size / 1024) + " KB)";
    platform.services.bring_to_front();
    platform.messages.show_message("Success", "The file was successfully attached.\n", IconKind::app);
    return label;
}

std::optional<std::string> detach_file(const std::string& database_path, std::int64_t current_record_id,
                                       const Platform& platform, Reason* error) {
    if (current_record_id < 0)
        return std::nullopt;
    auto connection = Connection::open(database_path);
    if (!connection)
        return std::nullopt;
    if (!connection->execute("UPDATE licenses SET attachment_blob=NULL, attachment_extension=NULL, "
                             "attachment_filename=NULL, attachment_checksum=NULL WHERE id=" +
                             sql_integer(current_record_id))) {
        if (error != nullptr)
            *error = connection->failure();
        return std::nullopt;
    }
    platform.services.bring_to_front();
    platform.messages.show_message("Success!", "The file attachment was removed.\n", IconKind::app);
    return "No file attached";
}

void save_attachment(const std::string& database_path, std::int64_t license_id, const Platform& platform) {
    if (license_id < 0)
        return;
    auto connection = Connection::open(database_path);
    if (!connection)
        return;
    Query query(*connection,
                "SELECT attachment_blob, attachment_extension, attachment_filename FROM licenses WHERE id=" +
                    sql_integer(license_id));
    if (!query.ok() || !query.next())
        return;
    const std::string encoded = query.text(0);
    const std::string extension = query.text(1);
    const std::string stored_name = query.text(2);
    const std::string proposed = stored_name.empty() ? "Attachment." + extension : stored_name;

    if (3 * encoded.size() / 4 == 0)
        return;
    const auto bytes = base64_decode(encoded);
    if (!bytes || bytes->empty()) {
        platform.messages.show_message("Error!", "Failed to decode Base64 data.\n", IconKind::stop);
        return;
    }

    const std::string path =
        platform.dialogs.save_file("Save Attachment As", proposed, {{"All Files", "*.*"}});
    if (path.empty())
        return;
    OutputFile file(path, database_path);
    if (!file.is_open() && !file.refused())
        return; // a file that cannot be created ends silently; the register is refused aloud
    file.write(*bytes);
    // A file that could not be written in full is not left behind, and success is not claimed.
    if (!file.commit()) {
        platform.services.bring_to_front();
        platform.messages.show_message("Error!", "Could not write file: " + path, IconKind::stop);
        return;
    }
    platform.services.bring_to_front();
    platform.messages.show_message("Success!", "File was saved: " + path + "\n", IconKind::app);
}

} // namespace tessaroll
