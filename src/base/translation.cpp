#include "base/translation.h"

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <libintl.h>
#include <system_error>

namespace tessaroll {

namespace {

constexpr const char* domain = "tessaroll";

} // namespace

const char* tr(const char* text) {
    // gettext("") is the catalogue's header, never a text to show.
    if (text == nullptr || *text == '\0')
        return text;
    return ::dgettext(domain, text);
}

const char* trn(const char* singular, const char* plural, unsigned long count) {
    return ::dngettext(domain, singular, plural, count);
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string filled;
    filled.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < values.size()) {
                filled += values.begin()[index];
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

void start_translations(const std::string& locale_dir) {
    // Start-up fixed every category to en_US; the words follow the user. A language the system has
    // not generated leaves the messages category as it was, where LANGUAGE still applies.
    std::setlocale(LC_MESSAGES, "");
    ::bindtextdomain(domain, locale_dir.c_str());
    ::bind_textdomain_codeset(domain, "UTF-8");
}

std::string catalogue_directory() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return TESSAROLL_INSTALL_LOCALE_DIR;
    const fs::path build_tree = TESSAROLL_BUILD_LOCALE_DIR;
    const fs::path build_root = build_tree.parent_path().parent_path();
    const auto [end, ignored] = std::mismatch(build_root.begin(), build_root.end(), program.begin(), program.end());
    if (end == build_root.end())
        return build_tree.string();
    return (program.parent_path().parent_path() / "share" / "locale").string();
}

bool translation_active() {
    // Every catalogue's header names its language; English has no catalogue.
    const char* header = ::dgettext(domain, "");
    return header != nullptr && *header != '\0';
}

} // namespace tessaroll
