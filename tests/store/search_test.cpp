/*
 * Tests the license list search. search_licenses runs the SQL that search_query builds and returns
 * rows with id, name, version, attachment name and a weight: each matching column adds its weight
 * (app_name 5, vendor 3, os_version 2, platform 2, notes 1), and rows sort by weight descending,
 * then by app_name in character-code order. A filter segment adds an exact match on one column.
 * The tests also cover quoting of the search text, case folding beyond ASCII, the covering index
 * the queries must use, list_filter_values and the labels row_label builds for the list.
 */
#include "store/search.h"

#include "store/connection.h"
#include "store_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

namespace tessaroll {
namespace {

using testing::insert_license;
using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::StoreFixture;

// Name and weight of one result; the defaulted == and the stream operator let gtest compare and
// print whole result lists.
struct Hit {
    std::string app_name;
    int weight;
    bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& hit) {
    return out << hit.app_name << ":" << hit.weight;
}

class Search : public ::testing::Test {
  protected:
    StoreFixture db;

    // value() is read without checking the outcome; a failed search gives an empty list.
    std::vector<Hit> hits(const std::string& text, FilterSegment segment = FilterSegment::category,
                          const std::string& value = "") {
        std::vector<Hit> out;
        const auto found = search_licenses(db.path, text, segment, value);
        for (const auto& row : found.value())
            out.push_back({row.app_name, row.weight});
        return out;
    }
    std::vector<std::string> names(const std::string& text, FilterSegment segment = FilterSegment::category,
                                   const std::string& value = "") {
        std::vector<std::string> out;
        for (const auto& hit : hits(text, segment, value))
            out.push_back(hit.app_name);
        return out;
    }
};

// Worked weights: "Everything adobe" matches all five columns, 5+3+1+2+2 = 13; "Adobe Photoshop"
// matches name and vendor, 5+3 = 8; "Acrobat adobe" matches name and platform, 5+2 = 7; the other
// three match one column each. "Unrelated" matches none and is left out.
TEST_F(Search, WeightsRankTheMatchesByColumn) {
    run_sql(db.path, "INSERT INTO licenses (app_name, vendor, notes, os_version, platform) VALUES "
                     "('Adobe Photoshop', 'Adobe', NULL, '14.0', 'macOS'),"
                     "('Lightroom', 'ADOBE Inc.', 'photos', '14.0', 'macOS'),"
                     "('Acrobat adobe', 'Other', NULL, NULL, 'adobe cloud'),"
                     "('Zed', NULL, NULL, 'needs adobe 2', NULL),"
                     "('Notes app', 'X', 'mentions AdObE here', NULL, NULL),"
                     "('Everything adobe', 'adobe', 'adobe', 'adobe', 'adobe'),"
                     "('Unrelated', 'Nobody', 'nothing', '12', 'Linux')");
    EXPECT_EQ(hits("adobe"), (std::vector<Hit>{{"Everything adobe", 13},
                                               {"Adobe Photoshop", 8},
                                               {"Acrobat adobe", 7},
                                               {"Lightroom", 3},
                                               {"Zed", 2},
                                               {"Notes app", 1}}));
    // Equal weights fall back to name order, capitals first.
    EXPECT_EQ(hits("14.0"), (std::vector<Hit>{{"Adobe Photoshop", 2}, {"Lightroom", 2}}));
}

// With no search text there is no weight (0) and the order is app_name in binary collation: NULL
// first, then capitals, then lower case, then non-ASCII letters, whose UTF-8 bytes are above every
// ASCII byte.
TEST_F(Search, EmptySearchListsEveryRowInCharacterCodeOrder) {
    run_sql(db.path,
            "INSERT INTO licenses (app_name) VALUES ('apple'), ('Zebra'), (NULL), ('Ápfel'), ('Mango')");
    const auto rows = search_licenses(db.path, "", FilterSegment::category, "").value();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].app_name, ""); // NULL sorts first and reads as empty
    EXPECT_EQ(names(""), (std::vector<std::string>{"", "Mango", "Zebra", "apple", "Ápfel"}));
    for (const auto& row : rows) {
        EXPECT_GT(row.id, 0);
        EXPECT_EQ(row.weight, 0);
    }
}

// Both rows have the same name and weight, so their order is not fixed and they are compared
// unordered; a NULL attachment name reads as "".
TEST_F(Search, ResultRowsCarryIdVersionAndAttachmentName) {
    run_sql(db.path, "INSERT INTO licenses (id, app_name, version, attachment_filename) VALUES "
                     "(7, 'Tool', '2.1', 'invoice.pdf'), (9, 'Tool', '3.0', NULL)");
    const auto rows = search_licenses(db.path, "tool", FilterSegment::category, "").value();
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::tuple<std::int64_t, std::string, std::string>> got = {
        {rows[0].id, rows[0].version, rows[0].attachment_filename},
        {rows[1].id, rows[1].version, rows[1].attachment_filename}};
    EXPECT_THAT(got, ::testing::UnorderedElementsAre(std::make_tuple(7, "2.1", "invoice.pdf"),
                                                     std::make_tuple(9, "3.0", "")));
}

// A quote in the text is doubled so it cannot end the SQL literal, while % and _ keep their LIKE
// meaning: "5_0" matches 5a0, 500 and 5_0. Tabs, carriage returns and newlines are taken out of
// the text, but leading and trailing spaces stay.
TEST_F(Search, SearchTextIsALikePatternButNeverSql) {
    run_sql(db.path, "INSERT INTO licenses (app_name, vendor) VALUES "
                     "('Director''s Cut', NULL), ('Tool 5a0', NULL), ('Tool 5_0', NULL), ('Tool 500', NULL),"
                     "('Adobe Photoshop', NULL), (NULL, 'Vendor only'), (NULL, NULL)");
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"Director's", {"Director's Cut"}},
        {"'", {"Director's Cut"}},
        {"5_0", {"Tool 500", "Tool 5_0", "Tool 5a0"}},
        {"Photo\tshop", {"Adobe Photoshop"}},
        {"Photo\nsh\r\nop", {"Adobe Photoshop"}},
        {"'; DROP TABLE licenses; --", {}},
        {" Cut", {"Director's Cut"}}, // the leading space stays inside the pattern
        {"ut ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(c.text), c.names) << c.text;
    // A lone percent sign matches every row with something in a searched column.
    EXPECT_EQ(names("%").size(), 6u);
    // The all-NULL row matches no LIKE pattern but does appear when there is no search text.
    EXPECT_EQ(names("").size(), 7u);
}

// Case folds in every script, ö with Ö and α with Α, but an accented letter never matches its
// plain one; "_" takes one whole character, so "t_ö" finds "Tööl".
TEST_F(Search, LettersOfEveryScriptMatchWhateverTheirCase) {
    run_sql(db.path, "INSERT INTO licenses (app_name, vendor, notes) VALUES "
                     "('Ökotest Suite', NULL, NULL), ('Ünïcødé Tööl', 'Åcme', NULL),"
                     "('Plain', NULL, 'bought in ΑΘΗΝΑ'), ('Okotest', NULL, NULL)");
    for (const char* text : {"ökotest", "ÖKOTEST", "Ökotest"})
        EXPECT_EQ(hits(text), (std::vector<Hit>{{"Ökotest Suite", 5}})) << text;
    EXPECT_EQ(hits("ünï"), (std::vector<Hit>{{"Ünïcødé Tööl", 5}}));
    EXPECT_EQ(hits("ÅCME"), (std::vector<Hit>{{"Ünïcødé Tööl", 3}}));
    EXPECT_EQ(hits("αθήνα"), (std::vector<Hit>{})); // accents are letters of their own
    EXPECT_EQ(hits("αθηνα"), (std::vector<Hit>{{"Plain", 1}}));
    EXPECT_EQ(names("t_ö"), (std::vector<std::string>{"Ünïcødé Tööl"}));
}

// The filter value must equal the column exactly, case included, and quotes in it are escaped.
// "All" and an empty value mean no filter. Each segment filters one column: category, type or
// app_type.
TEST_F(Search, OnlyTheActiveSegmentFilters) {
    run_sql(db.path, "INSERT INTO licenses (app_name, category, type, app_type) VALUES "
                     "('A', 'Business', 'Lifetime', 'Extension'),"
                     "('B', 'Games', 'Lifetime', 'Desktop App'),"
                     "('C', 'Business', 'GPL', 'Desktop App'),"
                     "('D', 'O''Reilly', 'GPL', 'extension')");
    const struct {
        FilterSegment segment;
        const char* value;
        std::vector<std::string> names;
    } cases[] = {
        {FilterSegment::category, "Business", {"A", "C"}},
        {FilterSegment::license_type, "GPL", {"C", "D"}},
        {FilterSegment::app_type, "Extension", {"A"}},
        {FilterSegment::app_type, "EXTENSION", {}},
        {FilterSegment::category, "O'Reilly", {"D"}},
        {FilterSegment::category, "All", {"A", "B", "C", "D"}},
        {FilterSegment::license_type, "", {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names("", c.segment, c.value), c.names) << static_cast<int>(c.segment) << " " << c.value;
    // Search and filter together.
    EXPECT_EQ(names("a", FilterSegment::category, "Business"), (std::vector<std::string>{"A"}));
}

// Exact SQL texts, double spaces included. "WHERE 1=1" lets every further condition begin with
// AND, and with no search text the weight column and its sort key are left out.
TEST(SearchQuery, TextsAreTheListQueries) {
    EXPECT_EQ(
        search_query("", FilterSegment::category, ""),
        "SELECT id, app_name, version, attachment_filename FROM licenses WHERE 1=1 ORDER BY app_name ASC");
    EXPECT_EQ(
        search_query("", FilterSegment::license_type, "GPL"),
        "SELECT id, app_name, version, attachment_filename FROM licenses WHERE 1=1 AND type='GPL' ORDER BY "
        "app_name ASC");
    EXPECT_EQ(
        search_query("it's", FilterSegment::app_type, "Font"),
        "SELECT id, app_name, version, attachment_filename, (CASE WHEN app_name LIKE '%it''s%' COLLATE "
        "NOCASE "
        "THEN 5 ELSE 0 END +  CASE WHEN vendor LIKE '%it''s%' COLLATE NOCASE THEN 3 ELSE 0 END +  CASE WHEN "
        "notes  LIKE '%it''s%' COLLATE NOCASE THEN 1 ELSE 0 END +  CASE WHEN os_version LIKE '%it''s%' "
        "COLLATE NOCASE THEN 2 ELSE 0 END +  CASE WHEN platform LIKE '%it''s%' COLLATE NOCASE THEN 2 ELSE 0 "
        "END) AS weight FROM licenses WHERE 1=1 AND (app_name LIKE '%it''s%' COLLATE NOCASE OR vendor LIKE "
        "'%it''s%' COLLATE NOCASE OR notes  LIKE '%it''s%' COLLATE NOCASE OR os_version LIKE '%it''s%' "
        "COLLATE NOCASE OR platform LIKE '%it''s%' COLLATE NOCASE) AND app_type='Font' ORDER BY weight DESC, "
        "app_name ASC");
}

// On a missing file the search fails with no rows and does not create the file.
TEST(SearchLicenses, AMissingDatabaseFailsAndIsNotCreated) {
    testing::TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    for (const auto& found : {search_licenses(path, "", FilterSegment::category, ""),
                              search_licenses(path, "x", FilterSegment::category, "Games")}) {
        EXPECT_EQ(found.kind(), OutcomeKind::failed);
        EXPECT_TRUE(found.value().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The list and the search read their columns from an index: a row's attachment is never read
// to find the columns stored after it.
TEST_F(Search, ListAndSearchQueriesReadNoTableRow) {
    // One row is enough for the planner to show the plan it would use.
    insert_license(db.path, "Tool", "Acme", "1.0");
    const struct {
        const char* text;
        FilterSegment segment;
        const char* value;
    } queries[] = {
        {"", FilterSegment::category, ""},          {"", FilterSegment::license_type, "Lifetime"},
        {"pro", FilterSegment::category, ""},       {"pro", FilterSegment::app_type, "Font"},
        {"it's", FilterSegment::category, "Games"},
    };
    for (const auto& q : queries) {
        // For each query, every plan step that reads licenses must name the covering index, so no
        // step reads the table row and its attachment blob.
        const Rows plan =
            select_rows(db.path, "EXPLAIN QUERY PLAN " + search_query(q.text, q.segment, q.value));
        ASSERT_FALSE(plan.empty());
        for (const auto& step : plan) {
            const std::string& detail = step.back();
            if (detail.find("licenses") != std::string::npos) {
                EXPECT_NE(detail.find("USING COVERING INDEX idx_license_list"), std::string::npos)
                    << q.text << " / " << q.value << ": " << detail;
            }
        }
    }
}

// Values come back distinct, without NULL or empty strings, in binary order, so "business" follows
// "Games". A column outside the filter set, or a text with SQL in it, gives an empty list.
TEST(FilterValues, DistinctNonEmptyValuesByCharacterCode) {
    StoreFixture db;
    run_sql(db.path, "INSERT INTO licenses (app_name, category, type, app_type) VALUES "
                     "('1', 'Games', 'GPL', 'Font'),"
                     "('2', 'business', '', NULL),"
                     "('3', 'Business', 'MIT', 'Font'),"
                     "('4', NULL, 'GPL', 'Driver'),"
                     "('5', '', 'Other', '')");
    auto connection = Connection::open(db.path);
    ASSERT_TRUE(connection);
    EXPECT_EQ(list_filter_values(*connection, "category"),
              (std::vector<std::string>{"Business", "Games", "business"}));
    EXPECT_EQ(list_filter_values(*connection, "type"), (std::vector<std::string>{"GPL", "MIT", "Other"}));
    EXPECT_EQ(list_filter_values(*connection, "app_type"), (std::vector<std::string>{"Driver", "Font"}));
    EXPECT_TRUE(list_filter_values(*connection, "vendor").empty());
    EXPECT_TRUE(list_filter_values(*connection, "category FROM licenses; --").empty());
}

// Names that begin, after any leading spaces and in any case, with "App License" get the first
// marker and " [NEW]", even when they end in Copy. Names ending in "copy" in any case, trailing
// spaces allowed, get the second marker. A version is added in parentheses and an attachment adds
// a marker at the end; an empty row gives an empty label.
TEST(RowLabel, MarksVersionAttachmentAndNewOrCopiedRows) {
    struct Case {
        const char* name;
        const char* version;
        const char* attachment;
        const char* label;
    };
    const Case cases[] = {
        {"App License 3", "", "", "\U0001F53A App License 3 [NEW]"},
        {"  APP LICENSE", "", "", "\U0001F53A   APP LICENSE [NEW]"},
        {"Photoshop Copy", "24.1", "key.pdf", "\U0001F539 Photoshop Copy (24.1) \U0001F4CE"},
        {"Photocopy", "", "", "\U0001F539 Photocopy"},
        {"Photocopy Pro", "", "", "Photocopy Pro"},
        {"Copy ", "", "", "\U0001F539 Copy "},
        {"App License Copy", "", "", "\U0001F53A App License Copy [NEW]"},
        {"Word", "16", "", "Word (16)"},
        {"Word", "", "a.txt", "Word \U0001F4CE"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SearchRow row;
        row.app_name = c.name;
        row.version = c.version;
        row.attachment_filename = c.attachment;
        EXPECT_EQ(row_label(row), c.label) << c.name;
    }
}

} // namespace
} // namespace tessaroll
