#include "store/connection.h"
#include "store/exported_licenses.h"
#include "store/sql_text.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessaroll {
namespace {

using testing::select_rows;
using testing::StoreFixture;

// Each kind of value reaches the engine as that kind, and no value is read as SQL.
TEST(QueryBinding, EveryKindArrivesAsItIs) {
    StoreFixture fixture;
    const auto connection = Connection::open(fixture.path);
    ASSERT_TRUE(connection);
    Query query(*connection, "SELECT typeof(?1), quote(?1), typeof(?2), ?2, typeof(?3), ?3, typeof(?4), "
                             "hex(?4), typeof(?5), typeof(?6), length(?6)");
    query.bind_text(1, std::string("it's'); DROP TABLE licenses; --\0!", 34));
    query.bind_integer(2, INT64_MIN);
    query.bind_real(3, 12.5);
    query.bind_blob(4, std::string("\0\xFF", 2));
    query.bind_null(5);
    query.bind_blob(6, "");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.text(0), "text");
    // quote() stops at the NUL; the bytes before it are the text, apostrophes and all.
    EXPECT_EQ(query.text(1), "'it''s''); DROP TABLE licenses; --'");
    EXPECT_EQ(query.text(2), "integer");
    EXPECT_EQ(query.integer64(3), INT64_MIN);
    EXPECT_EQ(query.text(4), "real");
    EXPECT_EQ(query.number(5), 12.5);
    EXPECT_EQ(query.text(6), "blob");
    EXPECT_EQ(query.text(7), "00FF");
    EXPECT_EQ(query.text(8), "null");
    EXPECT_EQ(query.text(9), "blob");
    EXPECT_EQ(query.integer(10), 0);
    EXPECT_TRUE(query.ok());
    EXPECT_EQ(select_rows(fixture.path, "SELECT count(*) FROM licenses"), (testing::Rows{{"0"}}));

    Query unbound(*connection, "SELECT ?1");
    unbound.bind_text(2, "no such parameter");
    EXPECT_FALSE(unbound.ok());
    EXPECT_FALSE(unbound.next());
}

struct StoredCase {
    const char* name;
    std::string value;
    std::string text;  // what a text column stores
    std::string notes; // what the notes store
};

// A value written as a literal (sql_quote, as the spliced statements write it) and the same value
// bound by the import store the same bytes, in the notes and in every other column.
TEST(StoredText, TheLiteralAndTheBoundValueStoreTheSameBytes) {
    const StoredCase cases[] = {
        {"plain", "Acme", "Acme", "Acme"},
        {"apostrophes and SQL", "O'Brien'); --", "O'Brien'); --", "O'Brien'); --"},
        {"spaces at the ends", "  a b  ", "a b", "a b"},
        {"tab", "K\tEY", "KEY", "KEY"},
        {"line breaks", "one\ntwo\r\nthree\rfour", "onetwothreefour", "one\ntwo\nthree\nfour"},
        {"space behind a tab survives the trim", "\t abc", " abc", " abc"},
        {"no-break space",
         "a\xC2\xA0"
         "b",
         "ab", "ab"},
        {"not UTF-8", "\xFF\xFE x \xC3", "\xFF\xFE x \xC3", "\xFF\xFE x \xC3"},
        {"other control bytes", "a\x01\x7F\v", "a\x01\x7F\v", "a\x01\x7F\v"},
        {"only white space", " \t\r\n\xC2\xA0 ", "", "\n"},
    };
    StoreFixture fixture;
    auto connection = Connection::open(fixture.path);
    ASSERT_TRUE(connection);
    for (const auto& c : cases) {
        ASSERT_TRUE(connection->execute("DELETE FROM licenses"));
        ASSERT_TRUE(
            connection->execute("INSERT INTO licenses (app_name, licensee, notes) VALUES ('literal', " +
                                sql_quote(c.value) + ", " + sql_quote_notes(c.value) + ")"))
            << c.name;
        ExportedLicense bound;
        bound[app_name_column] = "bound";
        bound[4] = c.value; // licensee
        bound[6] = c.value; // notes
        ASSERT_TRUE(insert_exported_license(*connection, bound)) << c.name;
        const testing::Rows stored =
            select_rows(fixture.path, "SELECT licensee, notes FROM licenses ORDER BY app_name");
        EXPECT_EQ(stored, (testing::Rows{{c.text, c.notes}, {c.text, c.notes}})) << c.name;
    }
    static_assert(exported_columns[4] == "licensee" && exported_columns[6] == "notes");

    // A NUL ends the statement text inside its literal: that way refuses the value whole, and the
    // bound way keeps its bytes (as Save keeps a key an older import stored with one).
    const std::string nul("a\0b", 3);
    ASSERT_TRUE(connection->execute("DELETE FROM licenses"));
    EXPECT_FALSE(connection->execute("INSERT INTO licenses (app_name, licensee) VALUES ('literal', " +
                                     sql_quote(nul) + ")"));
    ExportedLicense bound;
    bound[app_name_column] = "bound";
    bound[4] = nul;
    ASSERT_TRUE(insert_exported_license(*connection, bound));
    EXPECT_EQ(select_rows(fixture.path, "SELECT app_name, hex(licensee) FROM licenses"),
              (testing::Rows{{"bound", "610062"}}));
}

} // namespace
} // namespace tessaroll
