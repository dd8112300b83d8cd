#include "store/unicode_like.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

namespace {

// Pattern items below every character.
constexpr UChar32 any_run = -1; // %
constexpr UChar32 any_one = -2; // _

// The next character of UTF-8 TEXT from AT, unfolded. A byte that starts no character stands for
// itself, apart from every character, so such text matches only the same bytes.
UChar32 next_character(std::string_view text, int32_t& at) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t start = at;
    if (bytes[at] < 0x80)
        return bytes[at++];
    UChar32 c = 0;
    U8_NEXT(bytes, at, int32_t(text.size()), c);
    return c < 0 ? 0x110000 + bytes[start] : c;
}

UChar32 folded(UChar32 c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return c > 0x10FFFF ? c : u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

struct Pattern {
    std::string text;
    UChar32 escape = any_run; // none
    std::vector<UChar32> items;
    bool matches_nothing = false; // an escape at its very end

    Pattern(std::string_view pattern, UChar32 escape_character) : text(pattern), escape(escape_character) {
        for (int32_t at = 0; at < int32_t(pattern.size());) {
            const UChar32 c = next_character(pattern, at);
            if (c == escape) {
                if (at == int32_t(pattern.size())) {
                    matches_nothing = true;
                    return;
                }
                items.push_back(folded(next_character(pattern, at)));
            } else if (c == '%') {
                if (items.empty() || items.back() != any_run)
                    items.push_back(any_run);
            } else {
                items.push_back(c == '_' ? any_one : folded(c));
            }
        }
    }
};

// Wildcard matching that goes back only to the last `%`, which is enough when `_` takes one
// character and `%` any run.
bool matches(const Pattern& pattern, std::string_view text) {
    if (pattern.matches_nothing)
        return false;
    thread_local std::vector<UChar32> subject;
    subject.clear();
    for (int32_t at = 0; at < int32_t(text.size());)
        subject.push_back(folded(next_character(text, at)));

    const std::vector<UChar32>& p = pattern.items;
    std::size_t pi = 0;
    std::size_t si = 0;
    std::size_t run = std::string_view::npos; // the last % met
    std::size_t resume = 0;
    while (si < subject.size()) {
        if (pi < p.size() && (p[pi] == any_one || p[pi] == subject[si])) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == any_run) {
            run = pi++;
            resume = si;
        } else if (run != std::string_view::npos) {
            pi = run + 1;
            si = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == any_run)
        ++pi;
    return pi == p.size();
}

std::string_view text_of(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, std::size_t(sqlite3_value_bytes(value))) : std::string_view();
}

void delete_pattern(void* pattern) {
    delete static_cast<Pattern*>(pattern);
}

// like(PATTERN, TEXT [, ESCAPE]), as the engine calls it for TEXT LIKE PATTERN [ESCAPE ESCAPE].
void like(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (sqlite3_value_bytes(argv[0]) > limit) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    UChar32 escape = any_run;
    if (argc == 3) {
        if (sqlite3_value_type(argv[2]) == SQLITE_NULL)
            return;
        const std::string_view given = text_of(argv[2]);
        int32_t at = 0;
        if (!given.empty())
            escape = next_character(given, at);
        if (given.empty() || at != int32_t(given.size())) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const std::string_view pattern_text = text_of(argv[0]);
    const std::string_view text = text_of(argv[1]);

    // The pattern is usually one literal for every row: it is kept with the statement.
    auto* kept = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));
    if (kept && kept->text == pattern_text && kept->escape == escape) {
        sqlite3_result_int(context, matches(*kept, text) ? 1 : 0);
        return;
    }
    auto* pattern = new Pattern(pattern_text, escape);
    sqlite3_result_int(context, matches(*pattern, text) ? 1 : 0);
    // May free the pattern at once: nothing uses it after this.
    sqlite3_set_auxdata(context, 0, pattern, delete_pattern);
}

int register_on_opening(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return register_unicode_like(db);
}

} // namespace

int register_unicode_like(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const int arguments : {2, 3}) {
        if (const int code =
                sqlite3_create_function(db, "like", arguments, flags, nullptr, like, nullptr, nullptr);
            code != SQLITE_OK)
            return code;
    }
    return SQLITE_OK;
}

void use_unicode_like() {
    // The engine keeps one entry per function, however often it is given.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(register_on_opening));
}

} // namespace tessaroll
