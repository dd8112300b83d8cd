// The import, export, backup and attachment commands as the main window's dispatch runs them.

#include "app/exchange_commands.h"

#include "ui/license_list.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

namespace tessaroll::testing {
namespace {

// Each test gets the main window built and the exchange commands registered in table; run fails
// the test when no handler exists for the id, then calls it with an empty event.
class ExchangeCommands : public UiTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(build_main_window(ui));
        add_exchange_commands(ui, table);
    }
    void run(std::map<int, Handler>& handlers, int id) {
        // ASSERT inside a helper returns only from the helper; the test itself goes on.
        ASSERT_TRUE(handlers.count(id)) << "no handler for " << id;
        handlers[id](Event{});
    }
    // The titles of the boxes the fake has shown, in order.
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const ShownMessage& m : fake.messages.shown)
            result.push_back(m.title);
        return result;
    }

    CommandTable table;
};

// A one-row scan CSV shows up as the list row "Editor (2.0)", with a single completion box.
TEST_F(ExchangeCommands, ImportRefreshesTheListAndReports) {
    const std::string csv = dir.file("scan.csv");
    write_file(csv, "displayname,version,apptype,architecture,vendor,appstorecategory,minos\n"
                    "Editor,2.0,Desktop App,Universal,Acme,Developer Tools,13.0\n");
    // The fake file dialog answers with the CSV's path.
    fake.dialogs.answers = {csv};
    run(table.menu, commands::ImportScanCsv);
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor (2.0)"}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Import Complete!"}));
}

TEST_F(ExchangeCommands, ExportsAndBackupNeedRowsAndTheGate) {
    struct Case {
        int command;
        const char* dialog_title;
    };
    const Case cases[] = {{commands::ExportCsv, "Export CSV"},
                          {commands::ExportJson, "Export Licenses as JSON"},
                          {commands::BackupDatabase, "Backup Database"}};
    // With the preference on, each command asks fake.auth before anything else.
    state.touch_id = true;
    for (const Case& c : cases) {
        // No rows shown: nothing is asked after the gate.
        fake.auth.answers = {true};
        run(table.menu, c.command);
        EXPECT_TRUE(fake.dialogs.calls.empty()) << c.dialog_title;
    }

    // Once a row shows, a refused gate opens no dialog yet still raises the window, and an
    // accepted one opens exactly one dialog titled for its command.
    sql("INSERT INTO licenses (app_name) VALUES ('Editor')");
    refresh_all_licenses(ui);
    for (const Case& c : cases) {
        fake.dialogs.calls.clear();
        const int fronts = fake.services.brought_to_front;
        fake.auth.answers = {false};
        run(table.menu, c.command);
        EXPECT_TRUE(fake.dialogs.calls.empty()) << c.dialog_title << " ran after a refused gate";
        EXPECT_GT(fake.services.brought_to_front, fronts) << "the main window is made key also on refusal";

        fake.auth.answers = {true};
        fake.dialogs.answers = {""}; // cancel
        run(table.menu, c.command);
        ASSERT_EQ(fake.dialogs.calls.size(), 1u) << c.dialog_title;
        EXPECT_EQ(fake.dialogs.calls[0].title, c.dialog_title);
    }
    // Neither refusals nor cancelled dialogs show any box.
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(ExchangeCommands, AttachAndDetachSetTheLabelAndButtonsAndRefresh) {
    sql("INSERT INTO licenses (app_name) VALUES ('Editor')");
    refresh_all_licenses(ui);
    state.current_record_id = 1;
    const std::string receipt = dir.file("receipt.pdf");
    // 2048 bytes, so the label reads 2 KB.
    write_file(receipt, std::string(2048, 'x'));

    fake.dialogs.answers = {receipt};
    run(table.control, ids::AttachButton);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "receipt.pdf (2 KB)");
    EXPECT_FALSE(controls.enabled(ids::AttachButton));
    EXPECT_TRUE(controls.enabled(ids::DetachButton));
    EXPECT_TRUE(controls.enabled(ids::DownloadButton));
    // The attached licence's row gains a marker after its name.
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor \U0001F4CE"}));

    run(table.control, ids::DetachButton);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "No file attached");
    EXPECT_TRUE(controls.enabled(ids::AttachButton));
    EXPECT_FALSE(controls.enabled(ids::DetachButton));
    EXPECT_FALSE(controls.enabled(ids::DownloadButton));
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Editor"}));
    // One box for the attach and one for the detach, in that order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Success", "Success!"}));

    // A cancelled attach still refreshes the list, and leaves the label alone.
    sql("INSERT INTO licenses (app_name) VALUES ('Viewer')");
    fake.dialogs.answers = {""};
    run(table.control, ids::AttachButton);
    // Two rows show only because the cancelled attach refreshed the list after the insert.
    EXPECT_EQ(controls.item_count(ids::LicenseList), 2);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "No file attached");
}

// With the gate refused no save dialog opens; once it is accepted, the attachment is written to
// the path the dialog returns.
TEST_F(ExchangeCommands, DownloadIsGated) {
    sql("INSERT INTO licenses (app_name, attachment_blob, attachment_filename) VALUES ('Editor', 'eHl6', "
        "'a.txt')");
    state.current_record_id = 1;
    state.touch_id = true;
    fake.auth.answers = {false};
    run(table.control, ids::DownloadButton);
    EXPECT_TRUE(fake.dialogs.calls.empty());

    const std::string target = dir.file("saved.txt");
    fake.auth.answers = {true};
    fake.dialogs.answers = {target};
    run(table.control, ids::DownloadButton);
    EXPECT_EQ(read_file(target), "xyz");
}

} // namespace
} // namespace tessaroll::testing
