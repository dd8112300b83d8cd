// Add, Duplicate and Delete as the dispatch runs them, and their failures.

#include "editor_fixture.h"

namespace tessaroll::testing {
namespace {

// A trigger aborts every delete, so the confirmed delete fails. shown[0] is the confirmation and
// shown[1] the error, and the editor stays on licence 1 with its form shown.
TEST_F(Editor, AFailedDeleteIsReportedAndKeepsTheLicence) {
    insert({});
    build();
    sql("CREATE TRIGGER keep BEFORE DELETE ON licenses BEGIN SELECT RAISE(ABORT, 'rows are kept'); END");
    fake.messages.yes_no_answers = {true};
    click(ids::DeleteLicenseButton);
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown[1],
              (ShownMessage{"Error!", "The license could not be deleted: rows are kept\n", IconKind::stop}));
    EXPECT_EQ(state.current_record_id, 1);
    EXPECT_TRUE(controls.visible(ids::AppNameField));
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 1);
}

// Row 2 goes in by SQL, and then the trigger makes Add fail, yet the list shows both rows. No
// message is shown for either failure.
TEST_F(Editor, AFailedInsertStillRefreshesTheList) {
    insert({});
    build();
    // Rows added behind the list's back show after the refresh that follows even a failed insert.
    sql("INSERT INTO licenses (app_name) VALUES ('Added Elsewhere')");
    sql("CREATE TRIGGER no_new_rows BEFORE INSERT ON licenses BEGIN SELECT RAISE(ABORT, 'full'); END");
    click(ids::AddLicenseButton);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 2);

    // The trigger is dropped only so that a third row can go in, then put back so that Duplicate
    // fails the same way.
    sql("DROP TRIGGER no_new_rows");
    sql("INSERT INTO licenses (app_name) VALUES ('Added Later')");
    sql("CREATE TRIGGER no_new_rows BEFORE INSERT ON licenses BEGIN SELECT RAISE(ABORT, 'full'); END");
    click(ids::DuplicateButton);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 3);
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(Editor, DeleteAsksFirst) {
    insert({});
    build();
    // Answering No leaves the row and the current licence as they were. Answering Yes through the
    // Delete key empties the table, sets the current id to -1 and swaps the form for the
    // empty-state text.
    fake.messages.yes_no_answers = {false};
    click(ids::DeleteLicenseButton);
    EXPECT_EQ(fake.messages.shown,
              (std::vector<ShownMessage>{{"Confirmation", "Delete this license?\n", IconKind::app}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 1);
    EXPECT_EQ(state.current_record_id, 1);

    fake.messages.yes_no_answers = {true};
    menu(commands::DeleteKey);
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 0);
    EXPECT_EQ(state.current_record_id, -1);
    EXPECT_FALSE(controls.visible(ids::AppNameField));
    EXPECT_TRUE(controls.visible(ids::EmptyStateText));
    EXPECT_TRUE(items(ids::LicenseList).empty());

    // No current licence: neither the button nor the key asks anything.
    click(ids::DeleteLicenseButton);
    menu(commands::DeleteKey);
    // Still two messages, both earlier confirmations: the last button and key asked nothing.
    EXPECT_EQ(fake.messages.shown.size(), 2u);
}

TEST_F(Editor, AddAndDuplicateRefreshTheList) {
    insert({});
    build();
    menu(commands::AddKey);
    click(ids::AddLicenseButton);
    // Two adds give new rows named "App License" and "App License 1", listed ahead of the existing
    // "Editor" row.
    EXPECT_EQ(items(ids::LicenseList),
              (std::vector<std::string>{"\U0001F53A App License [NEW]", "\U0001F53A App License 1 [NEW]",
                                        "Editor (2.1) \U0001F4CE"}));
    EXPECT_EQ(state.current_record_id, 1) << "the editor keeps its licence";
    EXPECT_EQ(controls.text(ids::AppNameField), "Editor");

    click(ids::DuplicateButton);
    // Duplicate copies the current licence with " Copy" added to its name, making four rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses WHERE app_name='Editor Copy'"), 1);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 4);

    // ⇧⌘D wants a current licence; the button with none does nothing either.
    state.current_record_id = -1;
    menu(commands::DuplicateKey);
    click(ids::DuplicateButton);
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 4);
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(Editor, RenewalsDiscloseTheCurrentLicencesHistory) {
    insert({});
    Row other;
    other.app_name = "Viewer";
    insert(other);
    sql("INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, "
        "currency_code, previous_price, previous_currency_code) VALUES (1, '2035-03-10', 'Annually', "
        "'2035-03-15', '2036-03-15', 12.5, 'EUR', 10, 'EUR')");
    build();
    open(1);
    click(ids::RenewalsButton);
    ASSERT_TRUE(controls.exists(ids::RenewalsPopover));
    EXPECT_TRUE(controls.visible(ids::RenewalsPopover));
    // The one renewal row belongs to licence 1. The popover shows its date, its price with the
    // previous price, and its new expiry, each price with two decimals (12.5 becomes 12.50).
    EXPECT_EQ(controls.text(ids::RenewalsPopover),
              "Renewals (paid on, price, expiry):\n2035-03-10 12.50 EUR (was 10.00 EUR) 2036-03-15");
    click(ids::RenewalsButton);
    EXPECT_FALSE(controls.visible(ids::RenewalsPopover));

    // Open over one licence, it closes when another is chosen, and tells that one's own.
    click(ids::RenewalsButton);
    open(2);
    EXPECT_FALSE(controls.visible(ids::RenewalsPopover));
    click(ids::RenewalsButton);
    EXPECT_EQ(controls.text(ids::RenewalsPopover), "This license has not been renewed yet.");
}

} // namespace
} // namespace tessaroll::testing
