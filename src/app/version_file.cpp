#include "app/version_file.h"

#include "base/text.h"
#include "base/utf8.h"
#include "build_config.h"

#include <string_view>
#include <vector>

namespace tessaroll {

namespace {

constexpr std::string_view product_name = "Tessaroll";

// Bytes up to the first NUL as UTF-8 text; a body that is not UTF-8 reads as no text.
std::string decode_text(const std::string& bytes) {
    std::string text = bytes.substr(0, bytes.find('\0'));
    return is_valid_utf8(text) ? text : std::string();
}

// The lines of TEXT without the spaces at their ends; "" is one empty line.
std::vector<std::string> trimmed_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string_view line : split(text, '\n'))
        lines.push_back(trim_spaces(line));
    return lines;
}

} // namespace

int evaluate_version_file(UpdateState& state, const std::string& body, bool report_when_current) {
    const std::vector<std::string> lines = trimmed_lines(decode_text(body));
    const std::string& first = lines.front();
    if (first.compare(0, product_name.size(), product_name) != 0)
        return 0;
    std::string version;
    const std::size_t space = first.find(' ', product_name.size());
    if (space != std::string::npos) {
        const std::size_t end = first.find(' ', space + 1);
        version = first.substr(space + 1, end == std::string::npos ? end : end - space - 1);
    }
    if (version == state.announced_version || version == app_version)
        return report_when_current ? up_to_date_event : 0;
    state.announced_version = version;
    state.release_notes.clear();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty())
            state.release_notes += lines[i] + "\n";
    }
    return update_available_event;
}

} // namespace tessaroll
