#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaroll {

struct Reason;
struct Platform;

inline constexpr std::int64_t max_attachment_size = 1048576;

// The text after the last full stop; empty when there is none, when a space
// follows it, or when the only full stop starts the name.
std::string attachment_extension(const std::string& file_name);

// Stores a file the user picks in the current licence. Returns the text
// AttachmentLabel is to show, or nothing when no file was attached.
std::optional<std::string> attach_file(const std::string& database_path, std::int64_t current_record_id,
                                       const Platform& platform);

// Clears the current licence's attachment; returns the label text when it was cleared (ERROR,
// when given, holds the statement's failure otherwise).
std::optional<std::string> detach_file(const std::string& database_path, std::int64_t current_record_id,
                                       const Platform& platform, Reason* error = nullptr);

// Writes a licence's attachment to a file the user names.
void save_attachment(const std::string& database_path, std::int64_t license_id, const Platform& platform);

} // namespace tessaroll
