/*
 * Checks the locale lookups: the currency code and symbol for a locale, the symbol of a given
 * currency as a locale writes it, and the locale chosen from LC_ALL, LC_MONETARY, LC_MESSAGES and
 * LANG. It also checks the os-release values and processor entry SystemFacts reports. The
 * environment tests change process state with setenv and unset what they set at the end.
 */
#include "platform/locale_facts.h"
#include "platform/system_facts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaroll {
namespace {

TEST(LocaleFacts, CurrencyOfCommonLocales) {
    struct Case {
        const char* locale;
        const char* code;
        const char* symbol;
    };
    // Symbols are the locale's own, so en_CA shows its dollar as a plain "$".
    for (const Case& c : {Case{"en_US", "USD", "$"}, Case{"de_DE", "EUR", "€"}, Case{"en_CA", "CAD", "$"},
                          Case{"sv_SE", "SEK", "kr"}}) {
        EXPECT_EQ(currency_code_for(c.locale), c.code) << c.locale;
        EXPECT_EQ(currency_symbol_for(c.locale), c.symbol) << c.locale;
    }
    EXPECT_EQ(currency_code_for("en"), ""); // a language without a country has no currency
}

TEST(LocaleFacts, SymbolOfAnyCurrencyInTheLocale) {
    // The same code can read differently by locale, USD being "$" in de_DE but "US$" in en_CA; an
    // unknown or malformed code comes back unchanged, and an empty one stays empty.
    const struct {
        const char* code;
        const char* locale;
        const char* symbol;
    } cases[] = {
        {"EUR", "en_US", "€"},           {"JPY", "en_US", "¥"},   {"USD", "de_DE", "$"},
        {"USD", "en_CA", "US$"},         {"CHF", "en_US", "CHF"}, {"XYZ", "en_US", "XYZ"},
        {"dollars", "en_US", "dollars"}, {"", "en_US", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(currency_symbol_of(c.code, c.locale), c.symbol) << c.code << " in " << c.locale;
}

TEST(LocaleFacts, IdentifierFromEnvironment) {
    struct Case {
        const char* lc_all;
        const char* lang;
        const char* expected;
    };
    // LC_ALL beats LANG; encoding and @modifier suffixes are cut off, and C, POSIX or nothing at
    // all fall back to en_US. A variable set to "" counts as unset.
    for (const Case& c : {Case{"", "de_DE.UTF-8", "de_DE"}, Case{"sv_SE.UTF-8", "de_DE.UTF-8", "sv_SE"},
                          Case{"", "C.UTF-8", "en_US"}, Case{"", "POSIX", "en_US"}, Case{"", "", "en_US"},
                          Case{"", "en_CA@euro", "en_CA"}}) {
        setenv("LC_ALL", c.lc_all, 1);
        // Removed so that a value left by another test cannot take part in the choice.
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(locale_identifier_from_environment(), c.expected) << c.lc_all << " / " << c.lang;
    }
    unsetenv("LC_ALL");
    unsetenv("LANG");
}

TEST(LocaleFacts, CurrencyFollowsTheMonetaryCategory) {
    struct Case {
        const char* lc_all;
        const char* lc_monetary;
        const char* lc_messages;
        const char* lang;
        const char* code;
    };
    // LC_ALL beats LC_MONETARY, which beats LANG; LC_MESSAGES plays no part, so de_DE messages
    // under an en_GB LANG still give GBP, and a C monetary locale gives USD rather than falling
    // through to LANG.
    for (const Case& c : {Case{"", "de_DE.UTF-8", "", "en_US.UTF-8", "EUR"},
                          Case{"", "", "de_DE.UTF-8", "en_GB.UTF-8", "GBP"},
                          Case{"ja_JP.UTF-8", "de_DE.UTF-8", "", "en_US.UTF-8", "JPY"},
                          Case{"", "C", "", "de_CH.UTF-8", "USD"}, Case{"", "", "", "", "USD"}}) {
        setenv("LC_ALL", c.lc_all, 1);
        setenv("LC_MONETARY", c.lc_monetary, 1);
        setenv("LC_MESSAGES", c.lc_messages, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(SystemFacts().currency_code(), c.code)
            << c.lc_all << " / " << c.lc_monetary << " / " << c.lc_messages << " / " << c.lang;
    }
    for (const char* variable : {"LC_ALL", "LC_MONETARY", "LC_MESSAGES", "LANG"})
        unsetenv(variable);
}

TEST(SystemFacts, OsReleaseValues) {
    // Quoted values lose their quotes, and a missing key gives an empty string.
    const std::string text = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION_CODENAME=bookworm\n";
    EXPECT_EQ(os_release_value(text, "VERSION_ID"), "12");
    EXPECT_EQ(os_release_value(text, "VERSION_CODENAME"), "bookworm");
    EXPECT_EQ(os_release_value(text, "BUILD_ID"), "");
}

TEST(SystemFacts, ArchitectureEntryOfTheProcessor) {
    // Known processor names map to fixed entries; anything else, the empty name included, is
    // "Other".
    const struct {
        const char* processor;
        const char* entry;
    } cases[] = {
        {"x86_64", "Intel x64"}, {"i686", "Intel x32"}, {"aarch64", "ARM64"}, {"armv7l", "ARM"},
        {"riscv64", "Other"},    {"ppc64le", "Other"},  {"", "Other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(architecture_entry(c.processor), c.entry) << c.processor;
    // The running machine must report some processor name.
    EXPECT_FALSE(SystemFacts().processor().empty());
}

} // namespace
} // namespace tessaroll
