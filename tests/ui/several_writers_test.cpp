// The window beside other writers: Save merges with what they stored, the window follows them.

#include "store/records.h"
#include "ui/editor_commands.h"
#include "ui/editor_form.h"
#include "ui/main_window.h"
#include "ui/register_follow.h"
#include "ui_fixture.h"

namespace tessaroll::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fixture for one licence, id 1, open in the main window while the test writes to the same
// database file through separate connections that stand in for other programs.
class SeveralWriters : public UiTest {
  protected:
    void SetUp() override {
        // Replaces the base fixture's recording stub, so selecting a licence really fills the
        // editor form whose fields the tests below read.
        ui.load_license_form = [this](std::int64_t id) { load_license_form(ui, id); };
        // Seeds id 1 before the window is built, so the window's first load selects it, as the
        // last line of SetUp checks.
        sql("INSERT INTO licenses (id, app_name, version, vendor, license_key, notes, type, expiry_date, "
            "cost, "
            "category) VALUES (1, 'Tool', '1.0', 'Acme', 'OLD', 'first', 'Lifetime', '2038-01-01', 5, "
            "'Business')");
        table = main_window_commands(ui);
        // The editor commands and the register watch go into the same table the tests serve, so
        // later Save clicks and register checks reach them.
        add_editor_commands(ui, table);
        watch_register(ui, table);
        ASSERT_TRUE(build_main_window(ui));
        ASSERT_EQ(state.current_record_id, 1);
    }

    // Another program's change, then the look the window takes once a second.
    void elsewhere(const std::string& statement) {
        // The write comes first, so the check event below finds the register already changed, as
        // it would after the once-a-second look.
        sql(statement);
        // Dispatches the check directly instead of waiting for a timer, so the window has followed
        // the change before this returns.
        dispatch_event(table,
                       {EventKind::custom, register_check_event, EventSub::plain, window_ids::MainWindow});
    }
    void type(int id, const std::string& text) {
        // Serving runs the events the typing queued, so the form counts as edited before the
        // test's next step.
        user_type(controls, id, text);
        serve(table);
    }
    void save() {
        user_click(controls, ids::SaveChangesButton);
        serve(table);
    }
    // Opens its own connection, so it reads what was committed to the file, not what the window
    // shows.
    Rows stored(const std::string& columns) {
        Rows rows;
        auto connection = Connection::open(state.database_path);
        Query query(*connection, "SELECT " + columns + " FROM licenses ORDER BY id");
        while (query.next()) {
            rows.emplace_back();
            // Reads only the first three columns, so each caller names exactly three.
            for (int i = 0; i < 3; ++i)
                rows.back().push_back(query.text(i));
        }
        return rows;
    }

    CommandTable table;
};

// The box a Save raises when a column the user edited was also changed by another writer since the
// form was loaded.
const ShownMessage changed_elsewhere{
    "Confirmation", "This license was changed elsewhere since you opened it.", IconKind::app};

TEST_F(SeveralWriters, SaveKeepsWhatAnotherWriterStoredInColumnsTheUserLeftAlone) {
    // The user edits only notes, and the outside update touches version and license_key, so no
    // column overlaps and no question is asked.
    type(ids::NotesEditor, "mine and ");
    sql("UPDATE licenses SET version='2.0', license_key='NEW' WHERE id=1");
    save();
    EXPECT_TRUE(fake.messages.shown.empty());
    // "mine and " is typed before the existing notes "first", giving "mine and first" beside the
    // other writer's values.
    EXPECT_EQ(stored("version, license_key, notes"), (Rows{{"2.0", "NEW", "mine and first"}}));
    EXPECT_EQ(controls.text(ids::AppVersionField), "2.0") << "the editor shows what was written";
}

TEST_F(SeveralWriters, AColumnChangedHereAndElsewhereAsksWhoseValueStands) {
    const struct {
        int answer;
        std::string version_stored;
        std::string version_shown;
    } answers[] = {{1, "3.0", "3.0"}, {2, "2.0", "2.0"}};
    for (const auto& a : answers) {
        // Each pass resets the row and reloads the form, so the second answer starts from the same
        // state as the first.
        sql("UPDATE licenses SET version='1.0', notes='first' WHERE id=1");
        load_license_form(ui, 1);
        controls.set_text(ids::AppVersionField, "3.0");
        type(ids::NotesEditor, "!");
        // Version is now changed both here and elsewhere, the overlap that makes Save ask.
        sql("UPDATE licenses SET version='2.0' WHERE id=1");
        // Clearing earlier messages lets the check below see exactly one box for this answer.
        fake.messages.shown.clear();
        fake.messages.alert_answers = {a.answer};
        save();
        ASSERT_EQ(fake.messages.shown, std::vector<ShownMessage>{changed_elsewhere}) << a.answer;
        EXPECT_EQ(fake.messages.alert_buttons.back()[0], "Keep My Changes");
        EXPECT_EQ(fake.messages.alert_buttons.back()[1], "Reload");
        EXPECT_EQ(stored("version, notes, vendor"),
                  (Rows{{a.version_stored, a.answer == 1 ? "!first" : "first", "Acme"}}))
            << a.answer;
        EXPECT_EQ(controls.text(ids::AppVersionField), a.version_shown) << a.answer;
    }
}

TEST_F(SeveralWriters, SavingALicenceDeletedElsewhereSaysSoAndKeepsTheTypedText) {
    type(ids::NotesEditor, "typed ");
    sql("DELETE FROM licenses WHERE id=1");
    save();
    EXPECT_EQ(fake.messages.shown,
              (std::vector<ShownMessage>{
                  {"Error!", "The license no longer exists: it was deleted elsewhere.", IconKind::stop}}));
    // A count of 0 shows Save did not insert the deleted row again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 0) << "nothing created again";
    EXPECT_EQ(controls.text(ids::NotesEditor), "typed first");
    EXPECT_TRUE(controls.visible(ids::NotesEditor));
}

TEST_F(SeveralWriters, TheListAndAnUntouchedEditorFollowAnotherWriter) {
    // Two statements in one call: a new row 2, and a change to the notes of the selected, unedited
    // licence.
    elsewhere("INSERT INTO licenses (id, app_name) VALUES (2, 'Added'); UPDATE licenses SET notes='theirs' "
              "WHERE id=1");
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Added", "Tool (1.0)"}));
    EXPECT_EQ(controls.text(ids::ItemCountLabel), "2 items found");
    // The selection stays on the licence, now at index 1 because "Added" is listed before it.
    EXPECT_EQ(controls.selected_index(ids::LicenseList), 1) << "the licence stays selected";
    EXPECT_EQ(controls.text(ids::NotesEditor), "theirs");

    elsewhere("DELETE FROM licenses WHERE id=1");
    // With the selected licence gone, the current id becomes -1 and the editor hides, without a
    // message box.
    EXPECT_EQ(state.current_record_id, -1);
    EXPECT_FALSE(controls.visible(ids::NotesEditor));
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(SeveralWriters, AnEditedEditorKeepsItsEditsWhileTheWindowFollows) {
    type(ids::NotesEditor, "mine ");
    // The editor has edits, so the outside version change is not shown and the field stays "1.0".
    elsewhere("UPDATE licenses SET version='2.0' WHERE id=1");
    EXPECT_EQ(controls.text(ids::NotesEditor), "mine first");
    EXPECT_EQ(controls.text(ids::AppVersionField), "1.0");
    save();
    // Save merges version "2.0" from the other writer with the user's notes.
    EXPECT_EQ(stored("version, notes, vendor"), (Rows{{"2.0", "mine first", "Acme"}}));

    // Typing after Save makes the form edited again, so the delete that follows leaves the editor
    // open.
    type(ids::NotesEditor, "!");
    elsewhere("DELETE FROM licenses WHERE id=1");
    EXPECT_TRUE(controls.visible(ids::NotesEditor)) << "typed text is not taken away";
    EXPECT_EQ(controls.text(ids::NotesEditor), "!mine first");
}

} // namespace
} // namespace tessaroll::testing

namespace tessaroll::testing {
namespace {

// A restore from the command line puts another licence under the id the editor holds: Save writes
// nothing into it, says so and shows the licence as it is now.
TEST_F(SeveralWriters, SaveNeverWritesIntoAnotherLicenceUnderTheSameId) {
    type(ids::PriceField, "9");
    // The outside write changes name, version and vendor under id 1, so the row counts as another
    // licence rather than a concurrent edit.
    elsewhere(
        "UPDATE licenses SET app_name = 'Other', version = '7', vendor = 'Initech', cost = 1 WHERE id = 1");
    save();
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].title, "Error!");
    EXPECT_TRUE(fake.messages.shown[0].text.starts_with("The license was replaced elsewhere"));
    // Cost keeps the outside value 1, read back as "1.0"; the typed 9 is not written.
    EXPECT_EQ(stored("app_name, cost, vendor"), (Rows{{"Other", "1.0", "Initech"}}));
    EXPECT_EQ(controls.text(ids::AppNameField), "Other");
}

// The register deleted under the window: a box names it at once, and Add and Save say they could
// not reach it instead of doing nothing.
TEST_F(SeveralWriters, ARegisterDeletedUnderTheWindowIsToldAndAddAndSaveFailAloud) {
    // The WAL and shared-memory files go with the main file, so nothing of the register is left at
    // the path.
    std::filesystem::remove(state.database_path);
    std::filesystem::remove(state.database_path + "-wal");
    std::filesystem::remove(state.database_path + "-shm");
    // The same check event the once-a-second look posts; it reports the missing file in one box.
    dispatch_event(table, {EventKind::custom, register_check_event, EventSub::plain, window_ids::MainWindow});
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].text,
              "The license database was deleted or replaced:\n" + state.database_path + "\n");

    type(ids::PriceField, "9");
    save();
    user_click(controls, ids::AddLicenseButton);
    serve(table);
    // One box from the check, then one each from Save and Add.
    ASSERT_EQ(fake.messages.shown.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_TRUE(fake.messages.shown[i].text.starts_with("The license database could not be opened:\n" +
                                                            state.database_path + "\n("))
            << fake.messages.shown[i].text;
    // Neither Save nor Add may create an empty database at the path.
    EXPECT_FALSE(std::filesystem::exists(state.database_path)) << "nothing made in its place";
}

} // namespace
} // namespace tessaroll::testing
