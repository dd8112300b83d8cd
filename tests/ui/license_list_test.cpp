// The licence list: the count, the filters, the search field and selection.

#include "ui/license_list.h"

#include "ui/main_window.h"
#include "ui_fixture.h"

namespace tessaroll::testing {
namespace {

// Tests the licence list against a seeded licences table: the item-count wording, the three filter
// pop-ups refilled from the data on each refresh, the segments that pick which pop-up filters,
// search trimming, row selection feeding the editor, the jump keys and a database that cannot
// open. Each fixture test inserts rows, builds the main window, then drives controls through the
// user_* helpers. Pop-up, list and key events are handled when serve runs the table from
// main_window_commands. Typing in the search field and switching segments refresh the list at
// once. The fixture's state, controls and loaded log carry the results read back by each check.
TEST(RowLabels, CountText) {
    EXPECT_EQ(item_count_text(0), "0 items found");
    EXPECT_EQ(item_count_text(1), "1 item found");
    EXPECT_EQ(item_count_text(2), "2 items found");
    EXPECT_EQ(item_count_text(1024), "1024 items found");
}

// Seeds three rows sharing two categories, two licence types and two app types, so every filter
// pop-up offers two real values after All; the insert runs before the window is built, so the
// first refresh already lists them.
class LicenseList : public UiTest {
  protected:
    void SetUp() override {
        sql("INSERT INTO licenses (app_name, vendor, category, type, app_type) VALUES "
            "('Photoshop', 'Adobe', 'Business', 'Subscription', 'Desktop App'), "
            "('Lightroom', 'Adobe', 'Graphics & Design', 'Lifetime', 'Desktop App'), "
            "('Alfred', 'Running with Crayons', 'Business', 'Lifetime', 'Menu Bar App')");
        ASSERT_TRUE(build_main_window(ui));
    }
    // Texts of the licence list's items in the order shown, one per visible row.
    std::vector<std::string> rows() const { return items(ids::LicenseList); }
};

TEST_F(LicenseList, RefreshFillsFiltersAndKeepsTheirChoice) {
    // Each pop-up holds All and then the distinct values in sorted order, each once: Business
    // appears in two rows but is listed only once.
    EXPECT_EQ(items(ids::CategoryFilterPopup),
              (std::vector<std::string>{"All", "Business", "Graphics & Design"}));
    EXPECT_EQ(items(ids::LicenseTypeFilterPopup),
              (std::vector<std::string>{"All", "Lifetime", "Subscription"}));
    EXPECT_EQ(items(ids::AppTypeFilterPopup),
              (std::vector<std::string>{"All", "Desktop App", "Menu Bar App"}));

    // Index 1 is the first value after All, so Business is chosen; two of the three seeded rows
    // carry it.
    user_choose(controls, ids::CategoryFilterPopup, 1); // Business
    CommandTable table = main_window_commands(ui);
    // serve handles the queued pop-up choice, which refilters to the two Business rows and leaves
    // no row selected (-1).
    serve(table);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(controls.text(ids::ItemCountLabel), "2 items found");
    EXPECT_EQ(controls.selected_index(ids::LicenseList), -1);

    // A refresh with empty texts lists everything while the pop-up keeps showing its choice.
    refresh_all_licenses(ui);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(controls.text(ids::CategoryFilterPopup), "Business");

    // The chosen value is gone: the pop-up falls back to All.
    sql("UPDATE licenses SET category = 'Games' WHERE category = 'Business'");
    refresh_all_licenses(ui);
    // The update moves both Business rows to Games, so the refreshed pop-up no longer offers
    // Business and cannot keep showing it.
    EXPECT_EQ(controls.text(ids::CategoryFilterPopup), "All");
}

TEST_F(LicenseList, TheFirstFilterEntryFiltersNothingWhateverItsWord) {
    user_choose(controls, ids::CategoryFilterPopup, 1); // Business
    CommandTable table = main_window_commands(ui);
    serve(table);
    ASSERT_EQ(rows().size(), 2u);

    // As another language shows the pop-up: its first entry is not the word the search knows.
    controls.clear_items(ids::CategoryFilterPopup);
    for (const char* entry : {"Alle", "Business"})
        controls.add_item(ids::CategoryFilterPopup, entry);
    // The pop-up is put back on Business directly, so choosing index 0 next is a real change of
    // selection from 1 to 0.
    controls.select_item(ids::CategoryFilterPopup, 1);
    user_choose(controls, ids::CategoryFilterPopup, 0);
    serve(table);
    // Index 0 is read as no filter by its position, so all three rows return although the entry's
    // text is Alle rather than All.
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(LicenseList, SegmentsSwitchTheFilterInUse) {
    user_choose(controls, ids::CategoryFilterPopup, 1); // Business
    CommandTable table = main_window_commands(ui);
    serve(table);
    ASSERT_EQ(rows().size(), 2u);

    // The License segment hides the category pop-up and shows the licence-type pop-up, still at
    // All, so all three rows return while the category pop-up keeps Business for later.
    user_choose(controls, ids::FilterSegments, 1); // License: its pop-up shows All
    EXPECT_EQ(state.filter_segment, FilterSegment::license_type);
    EXPECT_FALSE(controls.visible(ids::CategoryFilterPopup));
    EXPECT_TRUE(controls.visible(ids::LicenseTypeFilterPopup));
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(controls.text(ids::CategoryFilterPopup), "Business");

    // Returning to Category applies the kept Business choice again: two rows, with no serve
    // needed.
    user_choose(controls, ids::FilterSegments, 0);
    EXPECT_TRUE(controls.visible(ids::CategoryFilterPopup));
    EXPECT_FALSE(controls.visible(ids::LicenseTypeFilterPopup));
    EXPECT_EQ(rows().size(), 2u);
    Event queued;
    EXPECT_FALSE(poll_event(controls, queued)); // the segments call the refresh directly
}

TEST_F(LicenseList, SearchTextIsTrimmedWhenTypedButNotForSegments) {
    // The leading spaces are dropped and the match ignores case, so only the one row named Alfred
    // remains and the label uses the singular.
    user_type(controls, ids::SearchField, "  alfred");
    EXPECT_EQ(rows(), std::vector<std::string>{"Alfred"});
    EXPECT_EQ(controls.text(ids::ItemCountLabel), "1 item found");

    // set_text bypasses the typing handler, so nothing refreshes until the segment click; that
    // refresh takes the field text as it stands, and zzz matches no row.
    controls.set_text(ids::SearchField, "zzz");
    user_choose(controls, ids::FilterSegments, 0);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(controls.text(ids::ItemCountLabel), "0 items found");
}

TEST_F(LicenseList, SelectingRowsDrivesTheEditor) {
    CommandTable table = main_window_commands(ui);
    // Building the window already loaded the first row, so the log is emptied to record only this
    // selection's load.
    loaded.clear();
    user_choose(controls, ids::LicenseList, 2);
    serve(table);
    // state.record_ids maps list positions to database ids, so row 2 becomes the current record
    // and is loaded exactly once.
    EXPECT_EQ(state.current_record_id, state.record_ids[2]);
    EXPECT_EQ(loaded, std::vector<std::int64_t>{state.record_ids[2]});
    EXPECT_TRUE(controls.visible(ids::SaveChangesButton));

    refresh_all_licenses(ui); // no row selected, the editor stays
    // A click with no row selected clears the current record to -1, hides the editor for the
    // empty-state text and disables Delete and Duplicate.
    user_click(controls, ids::LicenseList);
    serve(table);
    EXPECT_EQ(state.current_record_id, -1);
    EXPECT_FALSE(controls.visible(ids::SaveChangesButton));
    EXPECT_TRUE(controls.visible(ids::EmptyStateText));
    EXPECT_FALSE(controls.enabled(ids::DeleteLicenseButton));
    EXPECT_FALSE(controls.enabled(ids::DuplicateButton));
}

TEST_F(LicenseList, JumpKeysSelectFirstAndLastRows) {
    CommandTable table = main_window_commands(ui);
    loaded.clear();
    // Shift+Ctrl+Down selects the last of the three rows (index 2) and Shift+Ctrl+Up the first;
    // each jump loads its record once.
    user_key(controls, window_ids::MainWindow, "Shift+Ctrl+Down");
    serve(table);
    EXPECT_EQ(controls.selected_index(ids::LicenseList), 2);
    EXPECT_EQ(state.current_record_id, state.record_ids[2]);
    user_key(controls, window_ids::MainWindow, "Shift+Ctrl+Up");
    serve(table);
    EXPECT_EQ(state.current_record_id, state.record_ids[0]);
    EXPECT_EQ(loaded, (std::vector<std::int64_t>{state.record_ids[2], state.record_ids[0]}));

    // With the list emptied by the search, the jump key has no row to select: the current record
    // and the two logged loads stay as they were.
    const std::int64_t before = state.current_record_id;
    user_type(controls, ids::SearchField, "nothing matches");
    ASSERT_TRUE(rows().empty());
    user_key(controls, window_ids::MainWindow, "Shift+Ctrl+Down");
    serve(table);
    EXPECT_EQ(state.current_record_id, before);
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(LicenseList, DatabaseThatCannotOpenEmptiesTheListButKeepsFilters) {
    // The path names a file that is absent from the fixture's directory; the refresh still empties
    // the list, the ids and the count, while the category pop-up keeps its three items from the
    // earlier refresh.
    state.database_path = dir.file("missing.db");
    refresh_all_licenses(ui);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(state.record_ids.empty());
    EXPECT_EQ(controls.text(ids::ItemCountLabel), "0 items found");
    EXPECT_EQ(items(ids::CategoryFilterPopup).size(), 3u);
}

} // namespace
} // namespace tessaroll::testing
