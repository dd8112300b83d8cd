/*
 * Builds an RFC 5545 reminder for a licence's expiry and writes it where only the user can read
 * it. calendar_text formats a one-hour event, escaping the name with ical_escape_text and folding
 * each line with ical_fold_line. calendar_reminder_path picks a file in the folder that
 * private_reminder_folder finds or creates. write_calendar_reminder joins these with a fresh UUID
 * and the current time, and OutputFile's commit decides whether it succeeded.
 */
#include "exchange/calendar_reminder.h"

#include "base/translation.h"
#include "exchange/output_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace tessaroll {

namespace {

// gmtime_r applies no zone shift, so seconds counted in local wall-clock time come out as those
// same wall-clock fields; strftime's returned length bounds the text.
std::string format_utc(std::int64_t seconds, const char* pattern) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, pattern, &parts);
    return std::string(text, length);
}

// lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR; the folder must also
// belong to the effective user and grant nothing to group or others.
bool usable_private_folder(const std::string& folder) {
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace

std::string ical_escape_text(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ';' || c == ',') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\r' || c == '\n') {
            escaped += "\\n";
            // A CR LF pair becomes one \n, not two: "a\r\nb" is escaped as "a\nb".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string ical_fold_line(const std::string& line) {
    std::string folded;
    std::size_t start = 0;
    std::size_t limit = 75; // the continuation's leading space counts against its 75 octets
    // A 160-octet ASCII line becomes 75 octets, then a space and 74, then a space and the last 11,
    // so every continuation line is 75 octets at most.
    while (line.size() - start > limit) {
        std::size_t end = start + limit;
        // Moves the cut back over UTF-8 continuation bytes (10xxxxxx) so a whole character starts
        // the next segment; end stays above start so each pass moves forward.
        while (end > start + 1 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        folded.append(line, start, end - start);
        folded += "\r\n ";
        start = end;
        limit = 74;
    }
    folded.append(line, start, std::string::npos);
    return folded;
}

std::string new_uuid_upper() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

std::string calendar_text(const std::string& name, std::int64_t local_date, const std::string& uid,
                          std::int64_t written_at) {
    const std::string start = format_utc(local_date, "%Y%m%dT%H%M%S");
    // The event lasts one hour from the expiry moment; start and end carry no Z, so calendars read
    // them as local time, while DTSTAMP is marked UTC.
    const std::string end = format_utc(local_date + 3600, "%Y%m%dT%H%M%S");
    const std::string escaped = ical_escape_text(name);
    const std::string lines[] = {
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Tessaroll//EN",
        "METHOD:PUBLISH",
        "BEGIN:VEVENT",
        "UID:" + uid,
        "SUMMARY:" + escaped + " License Expiration Reminder",
        "DESCRIPTION:License for " + escaped + " expires on " + format_utc(local_date, "%Y-%m-%d"),
        "CLASS:PUBLIC",
        "DTSTART:" + start,
        "DTEND:" + end,
        "DTSTAMP:" + format_utc(written_at, "%Y%m%dT%H%M%SZ"),
        "END:VEVENT",
        "END:VCALENDAR",
    };
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += "\r\n";
        text += ical_fold_line(line);
    }
    return text;
}

std::string private_reminder_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // $XDG_RUNTIME_DIR is used only when it is absolute and passes the same owner and mode checks
    // as our own folder.
    if (runtime != nullptr && runtime[0] == '/' && usable_private_folder(runtime))
        return runtime;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    // The folder name carries the effective user id, e.g. "tessaroll-1000", so each user gets a
    // separate folder.
    const std::string folder = (temp / ("tessaroll-" + std::to_string(geteuid()))).string();
    // A folder that already exists is accepted here and judged by the check below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else's folder, or a link planted under our name, is not ours to write into.
    return usable_private_folder(folder) ? folder : std::string();
}

std::string calendar_reminder_path(const std::string& app_name) {
    const std::string folder = private_reminder_folder();
    if (folder.empty())
        return {};
    std::string file_name = "License_" + app_name + ".ics";
    for (char& c : file_name) {
        // A slash would let the app name reach into another folder, and a NUL would cut the path
        // short for the system calls.
        if (c == '/' || c == '\0')
            c = '_';
    }
    return folder + "/" + file_name;
}

Outcome<> write_calendar_reminder(const std::string& path, const std::string& name, std::int64_t local_date,
                                  const std::string& database_path) {
    OutputFile file(path, database_path);
    file.write(calendar_text(name, local_date, new_uuid_upper(), std::time(nullptr)));
    // Only commit's result is checked; when it fails, the outcome is the box below.
    if (!file.commit())
        return failure({}, Message{.title = tr("Error!"),
                                   .text = tr("Could not generate Calendar file!\n"),
                                   .kind = MessageKind::failure});
    return {};
}

Message calendar_not_opened_message(const std::string& path) {
    // TRANSLATORS: %1 is the program that opens the calendar file, %2 the file.
    return {.title = tr("Error!"),
            .text = fill(tr("The Calendar file could not be handed to %1: %2\n"), {calendar_opener, path}),
            .kind = MessageKind::failure};
}

} // namespace tessaroll
