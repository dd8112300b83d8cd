// The text helpers every layer shares.

#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {
namespace {

TEST(Split, KeepsOrSkipsEmptyParts) {
    struct Case {
        std::string_view text;
        char separator;
        bool skip_empty;
        std::vector<std::string_view> parts;
    };
    // The empty text gives one empty part when empty parts are kept and none when they are
    // skipped; a trailing separator adds a trailing empty part, e.g. "12..4." splits into 12,
    // empty, 4, empty.
    const Case cases[] = {
        {"", '\n', false, {""}},
        {"", ' ', true, {}},
        {"one", '\n', false, {"one"}},
        {"one\n", '\n', false, {"one", ""}},
        {"\none\n\ntwo", '\n', false, {"", "one", "", "two"}},
        {"  Linux  12.4 ", ' ', true, {"Linux", "12.4"}},
        {"12..4.", '.', false, {"12", "", "4", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.text, c.separator, c.skip_empty), c.parts) << "\"" << c.text << "\"";
}

} // namespace
} // namespace tessaroll
