/*
 * Answers questions about this machine and user from the system itself: the passwd entry, uname,
 * the os-release file, the wall clock and the locale helpers of locale_facts.h. Each method looks
 * again on every call; nothing is cached between calls. os_release_value and architecture_entry
 * work on plain strings, so they can be given any text or name.
 */
#include "platform/system_facts.h"

#include "base/file_handles.h"
#include "platform/locale_facts.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <utility>

namespace tessaroll {

namespace {

// Read at start: only a regular file, never waiting on whatever else stands at its path.
std::string read_os_release() {
    // The /etc file is tried first; the first one that opens as a regular file is used, even when
    // it is empty.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const File in = open_regular_stream(path);
        if (!in)
            continue;
        std::string text;
        char chunk[4096];
        // The size check comes before each read, so at most one 4096-byte chunk past 65536 bytes
        // is kept.
        for (std::size_t got;
             text.size() < 65536 && (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;)
            text.append(chunk, got);
        return text;
    }
    return {};
}

} // namespace

std::string os_release_value(const std::string& os_release_text, const std::string& key) {
    std::istringstream lines(os_release_text);
    const std::string prefix = key + "=";
    for (std::string line; std::getline(lines, line);) {
        // The key must open the line: for "VERSION_ID=12", the prefix "ID=" is not at position 0,
        // so it does not match.
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        // Quotes go only when the same quote closes the value: "\"1.2\"" gives 1.2, while "\"1.2'"
        // stays as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string SystemFacts::full_user_name() const {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr)
        return {};
    std::string gecos = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
    // Only the first comma-separated GECOS field is kept, as in "Full Name,Room" giving "Full
    // Name"; when that is empty, the login name is returned.
    gecos = gecos.substr(0, gecos.find(','));
    if (!gecos.empty())
        return gecos;
    return entry->pw_name != nullptr ? entry->pw_name : "";
}

std::string SystemFacts::os_version_string() const {
    const std::string release = read_os_release();
    const std::string version = os_release_value(release, "VERSION_ID");
    const std::string codename = os_release_value(release, "VERSION_CODENAME");
    // With VERSION_ID=1.2, no codename and ID=x, the result is "Version 1.2 (x)"; with none of
    // these keys it is "Version 0 ()".
    const std::string build = codename.empty() ? os_release_value(release, "ID") : codename;
    return "Version " + (version.empty() ? std::string("0") : version) + " (" + build + ")";
}

std::string SystemFacts::locale_identifier() const {
    return locale_identifier_from_environment();
}

std::string SystemFacts::decimal_separator() const {
    return decimal_separator_for(numeric_locale_identifier_from_environment());
}

std::string SystemFacts::currency_code() const {
    return currency_code_for(monetary_locale_identifier_from_environment());
}

std::string SystemFacts::currency_symbol() const {
    return currency_symbol_for(monetary_locale_identifier_from_environment());
}

std::string SystemFacts::time_zone() const {
    return host_time_zone();
}

std::string SystemFacts::processor() const {
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return names.machine;
}

std::string architecture_entry(const std::string& processor) {
    // Exact names are checked first, so "arm64" gives "ARM64" before the "arm" prefix rule would
    // give "ARM"; "armv7l" has no entry and gives "ARM".
    static const std::pair<const char*, const char*> entries[] = {
        {"x86_64", "Intel x64"}, {"amd64", "Intel x64"}, {"i386", "Intel x32"}, {"i486", "Intel x32"},
        {"i586", "Intel x32"},   {"i686", "Intel x32"},  {"aarch64", "ARM64"},  {"arm64", "ARM64"},
    };
    for (const auto& [name, entry] : entries) {
        if (processor == name)
            return entry;
    }
    if (processor.starts_with("arm"))
        return "ARM";
    return "Other";
}

std::int64_t SystemFacts::now_ms() const {
    using namespace std::chrono;
    // This is the wall clock, counted in milliseconds since the Unix epoch, so it jumps when the
    // system time is set.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace tessaroll
