// The import, export, backup and attachment commands as the main window's dispatch runs them.

#include "ui/exchange_commands.h"

#include "exchange/backup.h"
#include "exchange/json_export.h"
#include "ui/editor_form.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

#include <regex>

namespace tessaroll::testing {
namespace {

// Fixture that builds the main window and registers the exchange commands into its own table. Each
// test queues answers on the fake dialogs, messages and auth before a handler runs, then reads
// back the controls, the database and what the fakes recorded.
class ExchangeCommands : public UiTest {
  protected:
    // ASSERT_TRUE stops the test here if the window cannot be built, so no handler is registered
    // against a half-built window.
    void SetUp() override {
        ASSERT_TRUE(build_main_window(ui));
        add_exchange_commands(ui, table);
    }
    // Checks that the id is registered before calling it, because handlers[id] on a std::map would
    // otherwise insert a default Handler and call that instead of failing with the id.
    void run(std::map<int, Handler>& handlers, int id) {
        ASSERT_TRUE(handlers.count(id)) << "no handler for " << id;
        handlers[id](Event{});
    }
    // Keeps the titles in the order the boxes were shown, so tests compare the whole sequence of
    // message boxes, not just the last one.
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const ShownMessage& m : fake.messages.shown)
            result.push_back(m.title);
        return result;
    }

    // Filled by SetUp: menu maps command ids and control maps control ids to their handlers.
    CommandTable table;
};

// A CSV with all seven scan columns is imported; the list then shows the row as its name followed
// by its version in parentheses.
TEST_F(ExchangeCommands, ImportRefreshesTheListAndReports) {
    const std::string csv = dir.file("scan.csv");
    write_file(csv, "displayname,version,apptype,architecture,vendor,appstorecategory,minos\n"
                    "Editor,2.0,Desktop App,Universal,Acme,Developer Tools,13.0\n");
    // The single queued answer is the path the file dialog returns.
    fake.dialogs.answers = {csv};
    run(table.menu, commands::ImportScanCsv);
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor (2.0)"}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Import Complete!"}));
}

// The dialogs ask with the titles, filters and proposed names of their commands.
TEST_F(ExchangeCommands, EachFileDialogAsksAsItsCommandDoes) {
    // An attachment filename on record 1 is what gives the download dialog its proposed name
    // "a.txt".
    sql("INSERT INTO licenses (app_name, attachment_blob, attachment_filename) VALUES ('Editor', 'eHl6', "
        "'a.txt')");
    refresh_all_licenses(ui);
    // Download acts on the current record, so it needs one set.
    state.current_record_id = 1;
    // Export and backup propose names with a date and time in fixed digits; the import, restore,
    // merge and attach dialogs propose no name.
    const struct {
        std::map<int, Handler>* handlers;
        int id;
        DialogCall call;
    } cases[] = {
        {&table.menu, commands::ImportScanCsv, {"Select CSV", "", {{"CSV Files", "*.csv"}}}},
        {&table.menu,
         commands::ExportCsv,
         {"Export CSV", "Tessaroll Licenses_01312025_140509.csv", {{"CSV Files", "*.csv"}}}},
        {&table.menu,
         commands::ExportJson,
         {"Export Licenses as JSON",
          "Tessaroll Licenses_01312025_140509.json",
          {{"JSON Files", "*.json"}, {"All Files", "*.*"}}}},
        {&table.menu,
         commands::BackupDatabase,
         {"Backup Database",
          "01312025_140509_Licenses_backup.db",
          {{"SQLite DB", "*.db"}, {"All Files", "*.*"}}}},
        {&table.menu,
         commands::ImportTessarollExport,
         {"Import Tessaroll CSV or JSON",
          "",
          {{"CSV Files", "*.csv"}, {"JSON Files", "*.json"}, {"All Files", "*.*"}}}},
        {&table.menu,
         commands::RestoreFromBackup,
         {"Restore from Backup", "", {{"SQLite DB", "*.db"}, {"All Files", "*.*"}}}},
        {&table.menu,
         commands::MergeAnotherCopy,
         {"Merge Another Copy", "", {{"SQLite DB", "*.db"}, {"All Files", "*.*"}}}},
        {&table.control, ids::AttachButton, {"Select File", "", {{"All Files", "*.*"}}}},
        {&table.control, ids::DownloadButton, {"Save Attachment As", "a.txt", {{"All Files", "*.*"}}}},
    };
    // Every case clears the recorded calls and answers "" (cancel), so each command asks exactly
    // one dialog and then stops.
    for (const auto& c : cases) {
        fake.dialogs.calls.clear();
        fake.dialogs.answers = {""}; // cancel
        run(*c.handlers, c.id);
        // ASSERT stops this case before calls[0] is read if the command asked no dialog or more
        // than one.
        ASSERT_EQ(fake.dialogs.calls.size(), 1u) << c.call.title;
        const DialogCall& asked = fake.dialogs.calls[0];
        EXPECT_EQ(asked.title, c.call.title);
        EXPECT_EQ(asked.proposed_name, c.call.proposed_name) << c.call.title;
        // Filter counts are compared first, so the index loop below stays within both vectors.
        ASSERT_EQ(asked.filters.size(), c.call.filters.size()) << c.call.title;
        for (std::size_t i = 0; i < asked.filters.size(); ++i) {
            EXPECT_EQ(asked.filters[i].label, c.call.filters[i].label) << c.call.title;
            EXPECT_EQ(asked.filters[i].pattern, c.call.filters[i].pattern) << c.call.title;
        }
    }
    // Across all nine cancelled commands, no message box was shown.
    EXPECT_TRUE(fake.messages.shown.empty()); // a cancel says nothing
}

// A header missing required scan columns is refused without touching the list, while a file that
// cannot be read makes the list reload from the database.
TEST_F(ExchangeCommands, ARefusedHeaderLeavesTheListAnUnreadableFileRebuildsIt) {
    sql("INSERT INTO licenses (app_name) VALUES ('Editor')");
    const std::string header_only = dir.file("header.csv");
    write_file(header_only, "displayname,version\nTool,1\n");
    fake.dialogs.answers = {header_only};
    run(table.menu, commands::ImportScanCsv);
    // The insert above was never followed by a refresh, so an empty list shows the refused import
    // did not refresh it.
    EXPECT_TRUE(items(ids::LicenseList).empty());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Error!"}));
    // The refusal plays exactly one notice sound.
    EXPECT_EQ(fake.services.sounds, std::vector<Sound>{Sound::notice});

    fake.dialogs.answers = {dir.file("missing.csv")};
    run(table.menu, commands::ImportScanCsv);
    // Now the list holds the row inserted at the start of the test, so this failure path rebuilt
    // it.
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor"}));
    // titles() still holds a single "Error!", so the missing file adds no message box of its own.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Error!"}));
}

TEST_F(ExchangeCommands, OurOwnExportsComeBackIntoTheList) {
    sql("INSERT INTO licenses (app_name, version) VALUES ('Editor', '1'), ('Viewer', '2')");
    const std::string json = dir.file("licences.json");
    // Writes both rows, with their identities and change stamps, straight to the file without
    // going through a command.
    ASSERT_TRUE(export_json(state.database_path, json));
    // The deletion happens after the export, so its stamp is later than anything in the file.
    sql("DELETE FROM licenses WHERE app_name = 'Viewer'");
    refresh_all_licenses(ui);

    // The export carries identities and change stamps: the deletion is later, and stays.
    fake.dialogs.answers = {json};
    run(table.menu, commands::ImportTessarollExport);
    // Viewer stays deleted and Editor is unchanged, which the report counts as "0 added, 0
    // updated, 1 left deleted".
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor (1)"}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Import Complete!"}));
    EXPECT_EQ(fake.messages.shown.back().text,
              "The licenses were successfully imported and updated!\n0 added, 0 updated, 1 left deleted.\n");

    // Without them, as an earlier version wrote it, the file adds what the register lacks.
    const std::string plain = dir.file("plain.json");
    // Strips the uuid and stamps fields from every record. The pattern only matches the export's
    // exact layout: four-space indent, and a stamps object with no nested braces.
    write_file(plain, std::regex_replace(
                          read_file(json),
                          std::regex(",\n    \"uuid\": \"[^\"]*\",\n    \"stamps\": \\{[^}]*\\}"), ""));
    fake.dialogs.answers = {plain};
    run(table.menu, commands::ImportTessarollExport);
    // Without identities, Viewer is added back and Editor is matched and counted as updated.
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor (1)", "Viewer (2)"}));
    EXPECT_EQ(fake.messages.shown.back().text,
              "The licenses were successfully imported and updated!\n1 added, 1 updated.\n");

    // A file that is not ours changes nothing and says where.
    write_file(json, "[{\"id\": 1,\n  \"vendor\": 7}]");
    fake.dialogs.answers = {json};
    run(table.menu, commands::ImportTessarollExport);
    EXPECT_EQ(fake.messages.shown.back().text, "The file is not a Tessaroll JSON export:\nline 2, column 13: "
                                               "\"vendor\" is a string in double quotes.\n");
    // Both rows from the previous import are still there; the bad file wrote nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 2);
}

// The review shows what the merge would do before anything is written; No writes nothing, Yes
// merges and the list shows it, while the editor keeps what the user is typing.
TEST_F(ExchangeCommands, MergeIsReviewedFirstAndKeepsTheEditorsUnsavedText) {
    // Editor exists in both copies. The other copy gets notes on Editor and an extra Viewer row,
    // so the review has one addition and one update to show.
    sql("INSERT INTO licenses (app_name, version, vendor, licensee) VALUES ('Editor', '1', 'E', 'Ann')");
    const std::string other = dir.file("other.db");
    ASSERT_TRUE(copy_database_file(state.database_path, other));
    ASSERT_TRUE(bootstrap_database(other));
    {
        // The block ends this connection's lifetime once the other copy is written, before the
        // merge reads the file.
        auto there = Connection::open(other);
        ASSERT_TRUE(there && there->execute("UPDATE licenses SET notes = 'from there'; INSERT INTO licenses "
                                            "(app_name, version, vendor) VALUES ('Viewer', '2', 'V')"));
    }
    refresh_all_licenses(ui);
    state.current_record_id = 1;
    load_license_form(ui, 1);
    show_editor(ui, true);
    user_type(controls, ids::LicenseOwnerField, "Unsaved");
    // The field text is captured after typing, so the final check can compare against exactly what
    // the field held.
    const std::string typed = controls.text(ids::LicenseOwnerField);
    ASSERT_NE(typed.find("Unsaved"), std::string::npos);

    fake.dialogs.answers = {other};
    // The review is declined.
    fake.messages.yes_no_answers = {false};
    run(table.menu, commands::MergeAnotherCopy);
    ASSERT_EQ(titles(), (std::vector<std::string>{"Merge Another Copy"}));
    const std::string review = fake.messages.shown.back().text;
    EXPECT_NE(review.find("added\t"), std::string::npos) << review;
    EXPECT_NE(review.find("Viewer"), std::string::npos) << review;
    EXPECT_NE(review.find("updated\t"), std::string::npos) << review;
    // A declined review leaves both the list and the table at one row.
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor (1)"}));
    EXPECT_EQ(count("SELECT count(*) FROM licenses"), 1);

    fake.dialogs.answers = {other};
    fake.messages.yes_no_answers = {true};
    run(table.menu, commands::MergeAnotherCopy);
    // Each run shows its own review, and only the accepted one adds "Success!", giving three boxes
    // in this order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Merge Another Copy", "Merge Another Copy", "Success!"}));
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor (1)", "Viewer (2)"}));
    EXPECT_EQ(count("SELECT count(*) FROM licenses WHERE notes = 'from there'"), 1);
    // The merge refreshed the list but left the owner field exactly as typed.
    EXPECT_EQ(controls.text(ids::LicenseOwnerField), typed);
}

// Restored, the register shows at once: the list, and the editor's licence as the backup has it,
// the edits made to it before dropped.
TEST_F(ExchangeCommands, ARestoreShowsTheRestoredRegisterAtOnce) {
    sql("INSERT INTO licenses (app_name, version, licensee) VALUES ('Editor', '1', 'Ann'), ('Viewer', '2', "
        "'Bo')");
    const std::string backup = dir.file("backup.db");
    // The backup holds Editor owned by Ann and Viewer owned by Bo; the changes below happen only
    // in the live database.
    ASSERT_TRUE(copy_database_file(state.database_path, backup));
    sql("DELETE FROM licenses WHERE id = 2; UPDATE licenses SET licensee = 'Changed' WHERE id = 1");
    refresh_all_licenses(ui);
    state.current_record_id = 1;
    load_license_form(ui, 1);
    show_editor(ui, true);
    user_type(controls, ids::LicenseOwnerField, "Unsaved");

    // Behind the gate, and open to an empty list.
    state.touch_id = true;
    sql("DELETE FROM licenses WHERE id = 1");
    refresh_all_licenses(ui);
    // With the gate refused, no file dialog opens and the emptied list is not rebuilt.
    fake.auth.answers = {false};
    run(table.menu, commands::RestoreFromBackup);
    EXPECT_TRUE(fake.dialogs.calls.empty());
    EXPECT_TRUE(items(ids::LicenseList).empty());

    fake.auth.answers = {true};
    fake.dialogs.answers = {backup};
    run(table.menu, commands::RestoreFromBackup);
    ASSERT_EQ(titles(), (std::vector<std::string>{"Success!"})) << fake.messages.shown.back().text;
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor (1)", "Viewer (2)"}));
    // The editor reloads record 1 from the backup, so "Ann" replaces both the changed owner and
    // the unsaved text.
    EXPECT_EQ(controls.text(ids::LicenseOwnerField), "Ann");
    EXPECT_TRUE(controls.visible(ids::AppNameField));

    // A current licence the restored register does not have leaves the editor empty.
    sql("DELETE FROM licenses WHERE id = 1");
    const std::string without_editor = dir.file("without.db");
    ASSERT_TRUE(copy_database_file(state.database_path, without_editor));
    fake.auth.answers = {true};
    fake.dialogs.answers = {without_editor};
    run(table.menu, commands::RestoreFromBackup);
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Viewer (2)"}));
    // With the current record missing after the restore, the id is reset to -1 and the editor's
    // fields are hidden.
    EXPECT_EQ(state.current_record_id, -1);
    EXPECT_FALSE(controls.visible(ids::AppNameField));
}

// A completed backup shows one "Success!" box and plays exactly one notice sound.
TEST_F(ExchangeCommands, ABackupIsToldWithItsSound) {
    sql("INSERT INTO licenses (app_name) VALUES ('Editor')");
    refresh_all_licenses(ui);
    fake.dialogs.answers = {dir.file("copy.db")};
    run(table.menu, commands::BackupDatabase);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Success!"}));
    EXPECT_EQ(fake.services.sounds, std::vector<Sound>{Sound::notice});
}

TEST_F(ExchangeCommands, ExportsAndBackupNeedRowsAndTheGate) {
    struct Case {
        int command;
        const char* dialog_title;
    };
    const Case cases[] = {{commands::ExportCsv, "Export CSV"},
                          {commands::ExportJson, "Export Licenses as JSON"},
                          {commands::BackupDatabase, "Backup Database"}};
    state.touch_id = true;
    for (const Case& c : cases) {
        // No rows shown: nothing is asked after the gate.
        fake.auth.answers = {true};
        run(table.menu, c.command);
        EXPECT_TRUE(fake.dialogs.calls.empty()) << c.dialog_title;
    }

    sql("INSERT INTO licenses (app_name) VALUES ('Editor')");
    refresh_all_licenses(ui);
    for (const Case& c : cases) {
        fake.dialogs.calls.clear();
        // The counter is snapshotted per command, so the check below sees an increase caused by
        // this run alone.
        const int fronts = fake.services.brought_to_front;
        fake.auth.answers = {false};
        run(table.menu, c.command);
        EXPECT_TRUE(fake.dialogs.calls.empty()) << c.dialog_title << " ran after a refused gate";
        // Bringing the main window to the front must happen even when authentication is refused.
        EXPECT_GT(fake.services.brought_to_front, fronts) << "the main window is made key also on refusal";

        fake.auth.answers = {true};
        // Once past the gate with rows shown, each command asks its own titled dialog; cancelling
        // it ends the command.
        fake.dialogs.answers = {""}; // cancel
        run(table.menu, c.command);
        ASSERT_EQ(fake.dialogs.calls.size(), 1u) << c.dialog_title;
        EXPECT_EQ(fake.dialogs.calls[0].title, c.dialog_title);
    }
    // Neither the refusals nor the cancels showed any message box.
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(ExchangeCommands, AttachAndDetachSetTheLabelAndButtonsAndRefresh) {
    sql("INSERT INTO licenses (app_name) VALUES ('Editor')");
    refresh_all_licenses(ui);
    state.current_record_id = 1;
    const std::string receipt = dir.file("receipt.pdf");
    // 2048 bytes is shown below as "2 KB".
    write_file(receipt, std::string(2048, 'x'));

    fake.dialogs.answers = {receipt};
    run(table.control, ids::AttachButton);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "receipt.pdf (2 KB)");
    // With a file attached, attach is disabled while detach and download are enabled; detach
    // reverses all three.
    EXPECT_FALSE(controls.enabled(ids::AttachButton));
    EXPECT_TRUE(controls.enabled(ids::DetachButton));
    EXPECT_TRUE(controls.enabled(ids::DownloadButton));
    // The list marks a licence that has an attachment with a paperclip character after its name.
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor \U0001F4CE"}));

    run(table.control, ids::DetachButton);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "No file attached");
    EXPECT_TRUE(controls.enabled(ids::AttachButton));
    EXPECT_FALSE(controls.enabled(ids::DetachButton));
    EXPECT_FALSE(controls.enabled(ids::DownloadButton));
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor"}));
    // Attach reports "Success" and detach reports "Success!", one box each, in that order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Success", "Success!"}));

    // A cancelled attach still refreshes the list, and leaves the label alone.
    sql("INSERT INTO licenses (app_name) VALUES ('Viewer')");
    fake.dialogs.answers = {""};
    run(table.control, ids::AttachButton);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 2);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "No file attached");
}

// What the label says when the box comes up, as the attach and detach commands set it first.
class LabelAtEachBox final : public Messages {
  public:
    // Holds only a reference, so the Controls passed in must outlive this object.
    explicit LabelAtEachBox(const Controls& controls) : controls_(controls) {}
    // One entry per message box: the attachment label's text at the moment the box was shown.
    std::vector<std::string> labels;

    // Reads the label when the box comes up, which shows whether the command updated it before
    // showing the message or after.
    void show_message(const std::string&, const std::string&, IconKind) override {
        labels.push_back(controls_.text(ids::AttachmentLabel));
    }
    // Declines every question and returns 0 from every alert, so any path needing confirmation
    // does not go ahead.
    bool ask_yes_no(const std::string&, const std::string&, IconKind) override { return false; }
    int alert_with_buttons(const std::string&, const std::string&, int, const std::string&,
                           const std::string&) override {
        return 0;
    }

  private:
    const Controls& controls_;
};

TEST_F(ExchangeCommands, TheLabelIsSetBeforeTheBoxComesUp) {
    sql("INSERT INTO licenses (app_name) VALUES ('Editor')");
    state.current_record_id = 1;
    const std::string receipt = dir.file("receipt.pdf");
    write_file(receipt, std::string(2048, 'x'));
    LabelAtEachBox boxes(controls);
    // Same controls, state and other fakes as the fixture, but message boxes go to the recorder
    // instead of fake.messages.
    UiContext watched{controls,
                      Platform{boxes, fake.dialogs, fake.services, fake.facts, fake.auth, fake.settings},
                      state,
                      {}};
    // A separate table, so these handlers are bound to the watched context rather than the
    // fixture's.
    CommandTable commands;
    add_exchange_commands(watched, commands);

    fake.dialogs.answers = {receipt};
    run(commands.control, ids::AttachButton);
    run(commands.control, ids::DetachButton);
    // The attach box already showed the new label, and the detach box already showed the cleared
    // one.
    EXPECT_EQ(boxes.labels, (std::vector<std::string>{"receipt.pdf (2 KB)", "No file attached"}));
}

TEST_F(ExchangeCommands, DownloadIsGated) {
    sql("INSERT INTO licenses (app_name, attachment_blob, attachment_filename) VALUES ('Editor', 'eHl6', "
        "'a.txt')");
    state.current_record_id = 1;
    state.touch_id = true;
    // The gate is refused, so no save dialog opens.
    fake.auth.answers = {false};
    run(table.control, ids::DownloadButton);
    EXPECT_TRUE(fake.dialogs.calls.empty());

    const std::string target = dir.file("saved.txt");
    fake.auth.answers = {true};
    fake.dialogs.answers = {target};
    run(table.control, ids::DownloadButton);
    // The saved file holds the attachment's content as it comes out of the database.
    EXPECT_EQ(read_file(target), "xyz");

    // A file that cannot be made is told.
    const std::string uncreatable = dir.file("no-such-folder/saved.txt");
    fake.auth.answers = {true};
    fake.dialogs.answers = {uncreatable};
    run(table.control, ids::DownloadButton);
    ASSERT_FALSE(fake.messages.shown.empty());
    // The failure shows the full path in an "Error!" box with the stop icon.
    EXPECT_EQ(fake.messages.shown.back(),
              (ShownMessage{"Error!", "Could not create file: " + uncreatable, IconKind::stop}));
}

} // namespace
} // namespace tessaroll::testing
