#pragma once

#include "base/outcome.h"

#include <cstdint>
#include <string>

namespace tessaroll {

// The program that hands the reminder file to the user's calendar.
inline constexpr const char* calendar_opener = "xdg-open";

// RFC 5545 text value: backslash, semicolon, comma and line breaks escaped.
std::string ical_escape_text(const std::string& text);

// Lines longer than 75 octets continued on CR LF and a space, never inside a UTF-8 character.
std::string ical_fold_line(const std::string& line);

// A new random UUID in upper case, 36 characters.
std::string new_uuid_upper();

// The one-event calendar text for a licence expiring on local_date (seconds since
// 1970-01-01 00:00 counted in local wall-clock time), made at WRITTEN_AT (seconds since
// 1970-01-01 00:00 UTC), which is its time stamp in UTC as RFC 5545 asks.
std::string calendar_text(const std::string& name, std::int64_t local_date, const std::string& uid,
                          std::int64_t written_at);

// A folder only the user can reach: $XDG_RUNTIME_DIR, else a 0700 folder of ours
// under the temporary directory. Empty when neither can be had.
std::string private_reminder_folder();

// "License_<name>.ics" in the private folder; a "/" (or NUL) in the name becomes "_".
std::string calendar_reminder_path(const std::string& app_name);

// Writes the reminder file at path (never through a symbolic link, never onto the register at
// database_path); failed with its box when it cannot be written. The caller then starts
// calendar_opener on it.
Outcome<> write_calendar_reminder(const std::string& path, const std::string& name, std::int64_t local_date,
                                  const std::string& database_path);

// The box when calendar_opener cannot be started on the reminder at PATH.
Message calendar_not_opened_message(const std::string& path);

} // namespace tessaroll
