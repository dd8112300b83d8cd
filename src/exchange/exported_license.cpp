/*
 * Turns a byte offset in a text into the line and character column, both counted from 1, that
 * ReadError reports.
 */
#include "exchange/exported_license.h"

#include "base/utf8.h"

#include <algorithm>

namespace tessaroll {

ReadError error_at(std::string_view text, std::size_t offset, std::string what) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    ReadError error{.line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n')),
                    .column = 1,
                    .what = std::move(what)};
    // Columns count UTF-8 characters, and a byte that starts none counts as one: in "aé|", offset
    // 3 is column 3.
    for (std::size_t i = line_start; i < offset; ++error.column) {
        const auto character = utf8_character_at(text, i);
        i += character ? character->length : 1;
    }
    return error;
}

} // namespace tessaroll
