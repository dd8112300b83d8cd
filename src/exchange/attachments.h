#pragma once

#include "base/outcome.h"

#include <cstdint>
#include <string>

namespace tessaroll {

class Connection;

inline constexpr std::int64_t max_attachment_size = 1048576;

// The text after the last full stop; empty when there is none, when a space
// follows it, or when the only full stop starts the name.
std::string attachment_extension(const std::string& file_name);

// Stores the file at FILE_PATH in licence ID, replacing its attachment; done with the text
// AttachmentLabel is to show and the "Success" box. Refused quietly for a negative id or a
// register that does not open; refused with the too-large box for a file outside 1 byte to 1 MB
// (or none at all); failed with a box when the file cannot be read or the statement fails;
// refused with Problem::not_found and its box when the licence is gone.
Outcome<std::string> attach_file(const std::string& database_path, std::int64_t id,
                                 const std::string& file_path);

// Clears licence ID's attachment: done with the label text and the "Success!" box. A negative id or
// a register that does not open is refused and a failed statement fails, both quietly; a licence
// that is gone is refused with Problem::not_found and its box.
Outcome<std::string> detach_file(const std::string& database_path, std::int64_t id);

struct StoredAttachment {
    std::string bytes;
    std::string proposed_name; // the stored file name, or "Attachment." and the stored extension
};

// Licence ID's attachment, ready to be saved. Refused quietly when there is none to read (a
// negative id, no data); refused with Problem::not_found and its box when the licence is gone;
// failed with a box when the stored text is not Base64.
Outcome<StoredAttachment> stored_attachment(const std::string& database_path, std::int64_t id);
Outcome<StoredAttachment> stored_attachment(const Connection& connection, std::int64_t id);

// Writes BYTES to PATH whole, owner-only, never onto the register: done with the "Success!" box,
// or failed with the box that says the file could not be created or written.
Outcome<> write_attachment(const std::string& database_path, const std::string& bytes,
                           const std::string& path);

} // namespace tessaroll
