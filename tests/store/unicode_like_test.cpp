/*
 * Checks the LIKE that register_unicode_like installs on a connection. It covers case folding
 * across scripts, '_' matching one character however many bytes it has, and '%'. It also checks
 * that ESCAPE, NULL and the pattern-length limit behave as the engine's own LIKE, that patterns
 * can come from rows, and that use_unicode_like reaches connections opened later. The fixture
 * opens an in-memory database and registers the function in SetUp. Each expression runs through
 * evaluate, which returns the result or the engine's error text.
 */
#include "store/unicode_like.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace tessaroll {
namespace {

class UnicodeLike : public ::testing::Test {
  protected:
    UnicodeLike() {
        sqlite3* raw = nullptr;
        sqlite3_open(":memory:", &raw);
        db.reset(raw);
    }
    // Registering in SetUp lets a failed ASSERT end the test before any expression runs.
    void SetUp() override { ASSERT_EQ(register_unicode_like(db.get()), SQLITE_OK); }

    // "1", "0", "NULL", or the engine's error text.
    std::string evaluate(const std::string& expression) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), ("SELECT " + expression).c_str(), -1, &raw, nullptr) != SQLITE_OK)
            return sqlite3_errmsg(db.get());
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        if (sqlite3_step(raw) != SQLITE_ROW)
            return sqlite3_errmsg(db.get());
        if (sqlite3_column_type(raw, 0) == SQLITE_NULL)
            return "NULL";
        return reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    }

    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db{nullptr, sqlite3_close};
};

TEST_F(UnicodeLike, FoldsEveryScriptAndKeepsTheWildcards) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* expected;
    };
    // '_' takes exactly one character, so '5ää0' does not match '5_0'; a pattern must reach the
    // end of the text, so 'abc' fails '%b'.
    const Case cases[] = {
        {"Ökotest Suite", "%ökotest%", "1"},
        {"ökotest", "ÖKOTEST", "1"},
        {"Ünïcødé Tööl", "%ünï%", "1"},
        {"Åcme", "åCME", "1"},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", "1"}, // final sigma folds as sigma
        {"Привет мир", "%ПРИВЕТ%", "1"},
        {"Adobe", "ADOBE", "1"},
        {"Ökotest", "Okotest", "0"}, // folding is not stripping accents
        {"5a0", "5_0", "1"},
        {"5ä0", "5_0", "1"}, // one character, whatever its bytes
        {"5ää0", "5_0", "0"},
        {"abc", "a%", "1"},
        {"abc", "%C", "1"},
        {"abc", "%b", "0"},
        {"abcbc", "%b_", "1"},
        {"", "%", "1"},
        {"x", "", "0"},
        {"日本語のテキスト", "%のテ%", "1"},
    };
    for (const Case& c : cases) {
        // No text or pattern holds an apostrophe, so splicing them between quotes gives valid
        // literals.
        const std::string expression =
            std::string("'") + c.text + "' LIKE '" + c.pattern + "' COLLATE NOCASE";
        EXPECT_EQ(evaluate(expression), c.expected) << expression;
    }
}

TEST_F(UnicodeLike, EscapeNullAndLimitsAsTheEnginesOwn) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Error texts are the engine's own, compared word for word; NULL on any side, the escape
    // included, gives NULL.
    const Case cases[] = {
        {"'10%' LIKE '10\\%' ESCAPE '\\'", "1"},
        {"'100' LIKE '10\\%' ESCAPE '\\'", "0"},
        {"'a_b' LIKE 'a\\_b' ESCAPE '\\'", "1"},
        {"'axb' LIKE 'a\\_b' ESCAPE '\\'", "0"},
        {"'ÖL' LIKE 'öl' ESCAPE 'ö'", "0"},  // the escape takes the character after it literally
        {"'a%' LIKE 'a%%' ESCAPE '%'", "1"}, // an escape of % leaves no run wildcard
        {"'ab' LIKE 'a%%' ESCAPE '%'", "0"},
        {"'a' LIKE 'a\\' ESCAPE '\\'", "0"}, // an escape at the end matches nothing
        {"'a' LIKE 'a' ESCAPE 'ab'", "ESCAPE expression must be a single character"},
        {"'a' LIKE 'a' ESCAPE ''", "ESCAPE expression must be a single character"},
        {"NULL LIKE 'a'", "NULL"},
        {"'a' LIKE NULL", "NULL"},
        {"'a' LIKE 'a' ESCAPE NULL", "NULL"},
        {"X'C3' LIKE X'C3'", "1"}, // bytes that are no UTF-8 match themselves only
        {"X'C3' LIKE 'Ã'", "0"},
        {"12.5 LIKE '12%'", "1"},
        {"'a' NOT LIKE 'A'", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate(c.expression), c.expected) << c.expression;

    // With the pattern limit at 4, a 5-character pattern is refused and a 4-character one runs.
    sqlite3_limit(db.get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 4);
    EXPECT_EQ(evaluate("'abcde' LIKE 'abcde'"), "LIKE or GLOB pattern too complex");
    EXPECT_EQ(evaluate("'abcd' LIKE 'abcd'"), "1");
}

TEST_F(UnicodeLike, PatternsFromRowsAndOneForAllRows) {
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE TABLE t (name TEXT, pattern TEXT);"
                           "INSERT INTO t VALUES ('Ökotest Suite', 'öko%'), ('ökotest', 'x%'), "
                           "('Other', NULL), (NULL, '%'), ('ÖKO', '%KO');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // 'Ökotest Suite' and 'ökotest' contain it in any case; 'ÖKO' is too short, and the NULL name
    // gives NULL.
    EXPECT_EQ(evaluate("COUNT(*) FROM t WHERE name LIKE '%ÖKOTEST%'"), "2");
    // Row by row: 1 for 'öko%', 0 for 'x%', NULL for the NULL pattern and for the NULL name, and 1
    // for '%KO'.
    EXPECT_EQ(evaluate("group_concat(ifnull(name LIKE pattern, 'null')) FROM t"), "1,0,null,null,1");
}

TEST(UnicodeLikeEverywhere, EveryNewConnectionHasIt) {
    // Installed before the connection opens, and nothing is registered on the connection itself;
    // the engine's built-in LIKE folds only ASCII case, so 1 here shows the installed function is
    // in use.
    use_unicode_like();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT 'Ünïcødé' LIKE 'ünïcødé'", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    sqlite3_finalize(statement);
}

} // namespace
} // namespace tessaroll
