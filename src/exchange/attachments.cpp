/*
 * Moves a file between disk and a licence's attachment in the register. attach_file checks the
 * file with stat, reads that many bytes, and stores them Base64-encoded with an MD5 checksum,
 * extension and name over one connection. It then uses the row change count to tell a stored
 * attachment from a missing licence. detach_file clears the attachment the same way,
 * stored_attachment reads the stored columns back and decodes them, and write_attachment hands the
 * bytes to OutputFile, whose commit decides success.
 */
#include "exchange/attachments.h"

#include "base/file_handles.h"
#include "base/translation.h"
#include "exchange/digest.h"
#include "exchange/output_file.h"
#include "store/attachment_columns.h"
#include "store/connection.h"
#include "store/records.h"

#include <sys/stat.h>

namespace tessaroll {

namespace {

// Text after the last slash, or the whole path when there is none: "/home/u/key.pdf" gives
// "key.pdf", and a path ending in a slash gives an empty name.
std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Message error_message(const std::string& text) {
    return {.title = tr("Error!"), .text = text, .kind = MessageKind::failure};
}

// The whole file, or nothing when it cannot be read in full (WHY then says what stood in the way).
std::optional<std::string> read_whole_file(const std::string& path, std::size_t size, std::string& why) {
    const FileDescriptor file = open_regular_file(path, &why);
    if (!file.is_open())
        return std::nullopt;
    return read_exactly(file.get(), size, &why);
}

} // namespace

// "archive.tar.gz" gives "gz"; ".profile" gives nothing because its only dot is at 0; "name."
// gives an empty text from substr; "a.b c" gives nothing because of the space.
std::string attachment_extension(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = file_name.substr(dot + 1);
    if (extension.find(' ') != std::string::npos)
        return {};
    return extension;
}

Outcome<std::string> attach_file(const std::string& database_path, std::int64_t id,
                                 const std::string& file_path) {
    // A negative id is refused before the file is looked at or any connection is opened.
    if (id < 0)
        return refusal();
    const std::string name = file_name_of(file_path);
    struct stat info {};
    // A path stat cannot reach, a folder, an empty file and one over max_attachment_size (1048576
    // bytes) all take this one refusal.
    if (stat(file_path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || info.st_size < 1 ||
        info.st_size > max_attachment_size)
        return refusal(error_message(tr("The attachment is too large (a max of 1 MB is allowed).\n")));
    const auto size = static_cast<std::size_t>(info.st_size);
    std::string why;
    const auto bytes = read_whole_file(file_path, size, why);
    if (!bytes)
        return failure({.text = why},
                       error_message(fill(tr("The attachment could not be read: %1\n"), {why})));
    // The size is at least 1 here, so an empty encoding can only mean the library behind it
    // failed, which the message below reports.
    const std::string encoded = base64_encode(*bytes);
    const std::string checksum = md5_hex(*bytes);
    if (encoded.empty() || checksum.empty()) {
        const std::string cannot = tr("the encoding library (libcrypto) cannot be loaded");
        return failure({.text = cannot}, error_message(fill(tr("The attachment failed: %1\n"), {cannot})));
    }
    const std::string extension = attachment_extension(name);
    // The label shows the size rounded down to whole kilobytes: 1536 bytes give "1 KB", 900 bytes
    // "0 KB".
    return with_connection(database_path, [&](Connection& connection) -> Outcome<std::string> {
        if (!store_attachment(connection, id, encoded, extension, checksum, name)) {
            const Reason failed = connection.failure();
            return failure(failed, error_message(fill(tr("The attachment failed: %1\n"), {failed.text})));
        }
        // The statement succeeds even when no row has this id; zero changed rows is how a licence
        // that is gone is told apart.
        if (connection.changes() == 0)
            return license_not_found();
        // TRANSLATORS: an attached file: its name, then its size in kilobytes.
        return {fill(tr("%1 (%2 KB)"), {name, std::to_string(size / 1024)}),
                Message{.title = tr("Success"), .text = tr("The file was successfully attached.\n")}};
    });
}

Outcome<std::string> detach_file(const std::string& database_path, std::int64_t id) {
    if (id < 0)
        return refusal();
    return with_connection(database_path, [id](Connection& connection) -> Outcome<std::string> {
        if (!remove_attachment(connection, id))
            return failure(connection.failure());
        if (connection.changes() == 0)
            return license_not_found();
        return {tr("No file attached"),
                Message{.title = tr("Success!"), .text = tr("The file attachment was removed.\n")}};
    });
}

Outcome<StoredAttachment> stored_attachment(const std::string& database_path, std::int64_t id) {
    return with_connection(database_path,
                           [id](const Connection& connection) { return stored_attachment(connection, id); });
}

Outcome<StoredAttachment> stored_attachment(const Connection& connection, std::int64_t id) {
    if (id < 0)
        return refusal();
    Query query = attachment_row(connection, id);
    // No row is either a missing licence, when the query itself succeeded, or a failed query,
    // refused with the connection's reason.
    if (!query.next())
        return query.ok() ? license_not_found() : refusal(std::nullopt, connection.failure());
    // Column 0 holds the Base64 text, 1 the extension and 2 the stored file name.
    const std::string encoded = query.text(0);
    const std::string extension = query.text(1);
    const std::string stored_name = query.text(2);
    // True only for an encoded text of 0 or 1 characters (3*1/4 is 0, 3*2/4 is 1).
    if (3 * encoded.size() / 4 == 0)
        return refusal(std::nullopt, {.text = tr("no attachment is stored")});
    auto bytes = base64_decode(encoded);
    // Text that decodes to no bytes is treated like text that does not decode at all.
    if (!bytes || bytes->empty()) {
        return failure({.text = tr("the stored attachment is not Base64")},
                       Message{.title = tr("Error!"),
                               .text = tr("Failed to decode Base64 data.\n"),
                               .kind = MessageKind::failure_in_place});
    }
    // With no stored name the extension gives the proposal: "pdf" yields "Attachment.pdf", an
    // empty extension "Attachment.".
    return StoredAttachment{std::move(*bytes), stored_name.empty() ? "Attachment." + extension : stored_name};
}

Outcome<> write_attachment(const std::string& database_path, const std::string& bytes,
                           const std::string& path) {
    OutputFile file(path, database_path);
    if (!file.is_open())
        return not_opened(file, path);
    file.write(bytes);
    // A file that could not be written in full is not left behind, and success is not claimed.
    return committed(file, path, {.title = tr("Success!"), .text = fill(tr("File was saved: %1\n"), {path})});
}

} // namespace tessaroll
