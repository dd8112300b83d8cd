/*
 * Checks the store's helpers that splice values into SQL and read prices back. sql_quote trims
 * outer spaces, deletes tabs, line breaks and no-break spaces, and doubles each apostrophe.
 * stores_empty must agree with it on which texts end as ''. evaluate runs each literal through an
 * in-memory engine to show it reads back as exactly the text, with no SQL after it.
 * sql_quote_notes does the same but keeps line breaks as line feeds. The cost tests pin sql_cost's
 * quoted two-decimal form, text_to_cost's reading of a leading number, and the round trip between
 * the two.
 */
#include "store/sql_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace tessaroll {
namespace {

struct QuoteCase {
    const char* name;
    std::string text;
    // The whole expected SQL literal, quotes included.
    std::string literal;
};

TEST(SqlQuote, WritesOneTextLiteral) {
    const QuoteCase cases[] = {
        {"empty", "", "''"},
        {"only spaces", "   ", "''"},
        {"apostrophe", "It's", "'It''s'"},
        {"two apostrophes", "''", "''''''"},
        {"outer spaces trimmed, inner kept", " a b ", "'a b'"},
        {"space behind a tab survives the trim", "\t abc", "' abc'"},
        {"tab, line breaks and no-break space deleted",
         "a\tb\nc\rd\xC2\xA0"
         "e",
         "'abcde'"},
        {"no-break space before a space at the end", "a\xC2\xA0 ", "'a'"},
        {"statement boundary stays inside", "x'; DROP TABLE licenses; --", "'x''; DROP TABLE licenses; --'"},
        {"wildcards and other characters pass", "100%_\"\\;", "'100%_\"\\;'"},
        {"other UTF-8 untouched", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\x91",
         "'Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\x91'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sql_quote(c.text), c.literal) << c.name;
        // stores_empty is true exactly for the cases whose literal is '', such as only spaces.
        EXPECT_EQ(stores_empty(c.text), c.literal == "''") << c.name;
    }
    for (const char* empty : {"\xC2\xA0", " \xC2\xA0 ", "\t", "\r\n\xC2\xA0\t"})
        EXPECT_TRUE(stores_empty(empty)) << empty;
    // A lone byte of the two-byte no-break space and a vertical tab are not among the deleted
    // characters, so these store something.
    for (const char* kept : {"a", "'", "\xC2", "\xA0", "\v"})
        EXPECT_FALSE(stores_empty(kept)) << kept;
}

// What the engine reads back from a literal: the text itself, never more SQL.
std::string evaluate(const std::string& literal) {
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT " + literal;
    const char* tail = nullptr;
    // A literal that does not parse reads as "<error>".
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, &tail) != SQLITE_OK)
        return "<error>";
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    // tail points past the first statement; anything left means the literal closed early and the
    // rest would run as further SQL.
    if (*tail != '\0')
        return "<more SQL>";
    if (sqlite3_step(statement) != SQLITE_ROW)
        return "<no row>";
    // The text of the single column; the unique_ptrs finalize the statement and close the database
    // on every return.
    return reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
}

TEST(SqlQuote, EngineReadsBackTheTextAndNothingElse) {
    const std::string texts[] = {
        "O'Brien",   "'; DELETE FROM licenses; --", "'''", "a\\'b", "\"quoted\"", "--", "/* c */",
        "semi;colon"};
    for (const auto& text : texts) {
        // None of these texts has outer spaces, tabs or line breaks, so both quoting functions
        // must give back the text unchanged.
        EXPECT_EQ(evaluate(sql_quote(text)), text);
        EXPECT_EQ(evaluate(sql_quote_notes(text)), text);
    }
}

TEST(SqlQuoteNotes, KeepsLineBreaksAsLineFeeds) {
    EXPECT_EQ(sql_quote_notes("one\ntwo"), "'one\ntwo'");
    // CR LF and a lone CR each become one LF, and consecutive LFs stay.
    EXPECT_EQ(sql_quote_notes("a\r\nb\rc\n\nd"), "'a\nb\nc\n\nd'");
    // The apostrophe is doubled, the tab and no-break space are deleted and the outer spaces are
    // trimmed.
    EXPECT_EQ(sql_quote_notes(" it's\tfine\xC2\xA0 "), "'it''sfine'");
    EXPECT_EQ(sql_quote_notes(""), "''");
    EXPECT_EQ(evaluate(sql_quote_notes("line 1\r\nline 2")), "line 1\nline 2");
}

TEST(SqlLiterals, IntegersAndCosts) {
    EXPECT_EQ(sql_integer(42), "42");
    EXPECT_EQ(sql_integer(0), "0");
    EXPECT_EQ(sql_integer(-1), "-1");
    EXPECT_EQ(sql_integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");

    const double inf = std::numeric_limits<double>::infinity();
    // -0.0 gets no minus sign, non-finite costs are written as words, and every literal is quoted
    // text, not a number.
    const struct {
        double cost;
        const char* literal;
    } cases[] = {
        {12.5, "'12.50'"},
        {0.0, "'0.00'"},
        {-0.0, "'0.00'"},
        {1234567.891, "'1234567.89'"},
        {0.99, "'0.99'"},
        {2.675, "'2.67'"}, // the double just below 2.675
        {0.005, "'0.01'"},
        {-3.5, "'-3.50'"},
        {1e20, "'100000000000000000000.00'"},
        {inf, "'+Infinity'"},
        {-inf, "'-Infinity'"},
        {std::numeric_limits<double>::quiet_NaN(), "'NaN'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sql_cost(c.cost), c.literal) << c.cost;
}

TEST(TextToCost, ReadsTheLeadingDecimalNumber) {
    // A comma is the decimal point only when no full stop is in play: '1,234.50' stops at the
    // comma and reads 1, while '1.234,50' reads 1.234. An exponent with no digits is left off, so
    // '1e' reads 1.
    const struct {
        const char* text;
        double cost;
    } cases[] = {
        {"12.50", 12.5},
        {"12,50", 12.5},
        {"5,5", 5.5},
        {",5", 0.5},
        {"1,5e2", 150.0},
        {"12,50 EUR", 12.5},
        {"1,234.50", 1.0}, // beside a full stop a comma is no decimal point
        {"1.234,50", 1.234},
        {"1,2,3", 1.2},
        {",", 0.0},
        {"  -3.5e2xyz", -350.0},
        {"+7", 7.0},
        {".5", 0.5},
        {"9.", 9.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2E-1", 0.2},
        {"0.99 USD", 0.99},
        {"", 0.0},
        {"   ", 0.0},
        {"abc", 0.0},
        {"-", 0.0},
        {"+.e5", 0.0},
        {"$5", 0.0},
        {"Infinity", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"0x10", 0.0},
        // A price is finite: what overflows or names no number is none.
        {"1e999", 0.0},
        {"-1e999", 0.0},
        {"+Infinity", 0.0},
        {"-Infinity", 0.0},
        {"NaN", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_to_cost(c.text), c.cost) << '"' << c.text << '"';
    // Zero reads as positive zero.
    EXPECT_FALSE(std::signbit(text_to_cost("0")));
    // whole_text_to_cost gives no value at all for non-finite or overflowing text, where
    // text_to_cost gives 0.
    for (const char* none : {"NaN", "Infinity", "+Infinity", "1e400", "1e999x"})
        EXPECT_EQ(whole_text_to_cost(none), std::nullopt) << none;
}

// Typed prices follow the locale: where the comma is not the decimal separator it groups digits.
TEST(TextToCost, TypedPricesFollowTheLocalesDecimalSeparator) {
    struct Case {
        const char* text;
        double with_decimal_point;
        double with_decimal_comma;
    };
    // With a decimal point, commas group digits, so '1,234,567' reads 1234567. With a decimal
    // comma, '1,500' reads 1.5, and a second comma ends the number, so '1,234,567' reads 1.234.
    const Case cases[] = {
        {"1,500", 1500.0, 1.5},
        {"12,50", 1250.0, 12.5},
        {"1,234.50", 1234.5, 1.0},
        {"12.50", 12.5, 12.5},
        {"1,234,567", 1234567.0, 1.234},
        {",5", 0.5, 0.5},
        {"5,", 5.0, 5.0},
        {"abc", 0.0, 0.0},
        {"NaN", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typed_text_to_cost(c.text, false), c.with_decimal_point) << c.text;
        EXPECT_EQ(typed_text_to_cost(c.text, true), c.with_decimal_comma) << c.text;
    }
    EXPECT_EQ(whole_typed_text_to_cost("1,500", false), 1500.0);
    EXPECT_EQ(whole_typed_text_to_cost("1,500", true), 1.5);
    // Overflow still gives no value when the comma is the decimal separator.
    EXPECT_EQ(whole_typed_text_to_cost("1,5e999", true), std::nullopt);
}

TEST(TextToCost, ReadsWhatTheCostLiteralWrote) {
    // sql_cost writes each cost as quoted two-decimal text, the engine returns that text, and
    // text_to_cost reads the same double back.
    for (const double cost : {0.0, 0.99, 12.5, 1234567.89, 100.0})
        EXPECT_EQ(text_to_cost(evaluate(sql_cost(cost))), cost);
}

} // namespace
} // namespace tessaroll
