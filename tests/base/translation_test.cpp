// The one translation lookup: placeholders, and the language the environment picks.

#include "base/translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tessaroll {
namespace {

TEST(Fill, ReplacesNumberedPlaceholdersInOnePass) {
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> values;
        std::string filled;
    };
    const Case cases[] = {
        {"%1 items found", {"5"}, "5 items found"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        // A value is not read again, and a placeholder without a value stays.
        {"%1 and %2", {"%2", "x"}, "%2 and x"},
        {"%3 left", {"a"}, "%3 left"},
        {"100 % sure, %%1 and %", {"x"}, "100 % sure, %x and %"},
        {"", {"a"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill(c.pattern, c.values), c.filled) << c.pattern;
}

class Language : public testing::Test {
protected:
    void pick(const char* language) {
        // LANGUAGE counts only where the messages locale is not plain C.
        setenv("LC_MESSAGES", "C.UTF-8", 1);
        setenv("LANGUAGE", language, 1);
        start_translations(TESSAROLL_TEST_LOCALE_DIR);
    }
    void TearDown() override { pick(""); }
};

TEST_F(Language, PicksTheCatalogueOrFallsBackToEnglish) {
    pick("de");
    EXPECT_STREQ(tr("Licence Register"), "Lizenzverzeichnis");
    EXPECT_TRUE(translation_active());
    // The header of a catalogue is never a text.
    EXPECT_STREQ(tr(""), "");

    pick("xx");
    EXPECT_STREQ(tr("Licence Register"), "Licence Register");
    EXPECT_FALSE(translation_active());

    pick("xx:de");
    EXPECT_STREQ(tr("Licence Register"), "Lizenzverzeichnis");
}

TEST_F(Language, EnglishPluralIsTheSingularForOneOnly) {
    pick("xx");
    for (const unsigned long count : {0ul, 1ul, 2ul, 21ul})
        EXPECT_STREQ(trn("%1 item", "%1 items", count), count == 1 ? "%1 item" : "%1 items") << count;
}

} // namespace
} // namespace tessaroll
