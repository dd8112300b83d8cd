// The editor: loading a licence into it and the live rules while the user edits.

#include "editor_fixture.h"

namespace tessaroll::testing {
namespace {

// Two loads in one test: the default row fills every control and enables its buttons, then a
// second row with empty fields, a Lifetime type and no attachment shows the opposite state for
// each of the same controls.
TEST_F(Editor, LoadFillsEveryControl) {
    // Set before anything loads so the second row, which stores no currency, can fall back to it;
    // the first row's stored EUR still wins.
    fake.facts.currency = "GBP";
    insert({});
    // Building the window loads a licence by itself, so the first row is current without any open
    // call.
    build();
    ASSERT_EQ(state.current_record_id, 1);

    struct Shown {
        int id;
        const char* text;
    };
    // The notes label shows what is left of 1024 characters: "first\nsecond" has 12, giving 1012.
    // The stored price appears with two decimals.
    const Shown shown[] = {
        {ids::PublisherCombo, "Acme"},
        {ids::CategoryPopup, "Developer Tools"},
        {ids::AppNameField, "Editor"},
        {ids::AppVersionField, "2.1"},
        {ids::LicenseOwnerField, "Jane"},
        {ids::LicenseKeyField, "KEY-123"},
        {ids::NotesEditor, "first\nsecond"},
        {ids::LicenseTypePopup, "Subscription"},
        {ids::NotesLabel, "Notes\n(1012 chars)"},
        {ids::ExpiryDatePicker, "2036-03-15"},
        {ids::WebLinkField, "https://acme.example.com/store"},
        {ids::AppTypePopup, "Menu Bar App"},
        {ids::AttachmentLabel, "\U0001F4CE Attachment: manual.pdf"},
        {ids::PriceField, "12.50"},
        {ids::PlatformPopup, "Linux"},
        {ids::MinOSField, "12.4"},
        {ids::LicenseIntervalPopup, "Annually"},
        {ids::ArchitecturePopup, "ARM64"},
        {ids::CurrencyPopup, "EUR"},
    };
    for (const Shown& s : shown)
        EXPECT_EQ(controls.text(s.id), s.text) << "control " << s.id;
    // The key is masked after loading even though its full text is in the field.
    EXPECT_TRUE(controls.masked(ids::LicenseKeyField));
    EXPECT_TRUE(controls.checked(ids::CalendarCheck));

    struct Enabled {
        int id;
        bool enabled;
    };
    // Only Attach is off while a file is attached. The date, interval and calendar box are on
    // because the type is a subscription, and Open Link and the copy buttons are on because their
    // fields hold text.
    const Enabled with_attachment[] = {
        {ids::AttachButton, false},  {ids::DetachButton, true},     {ids::DownloadButton, true},
        {ids::CalendarCheck, true},  {ids::ExpiryDatePicker, true}, {ids::LicenseIntervalPopup, true},
        {ids::OpenLinkButton, true}, {ids::CopyOwnerButton, true},  {ids::CopyKeyButton, true},
    };
    for (const Enabled& e : with_attachment)
        EXPECT_EQ(controls.enabled(e.id), e.enabled) << "control " << e.id;

    // The other way round: no attachment, a type without a date, a zero price, no currency, empty fields.
    Row bare;
    bare.app_name = "Bare";
    // The chained assignment empties owner, key, link, attachment and currency at once.
    bare.licensee = bare.license_key = bare.support_contact = bare.attachment_filename = bare.currency_code =
        "";
    // Lifetime disables the date controls, yet the stored date and interval must still load into
    // them.
    bare.type = "Lifetime";
    bare.cost = "0";
    bare.expiry_date = "2030-07-01";
    insert(bare);
    // The new row reaches the list only after this refresh, and open finds rows through
    // state.record_ids.
    refresh_all_licenses(ui);
    open(2);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "No file attached");
    EXPECT_EQ(controls.text(ids::PriceField), "0.00");
    EXPECT_EQ(controls.text(ids::CurrencyPopup), "GBP") << "the locale's currency stands in for none";
    EXPECT_EQ(controls.text(ids::ExpiryDatePicker), "2030-07-01") << "the loaded date stays";
    EXPECT_EQ(controls.text(ids::LicenseIntervalPopup), "Annually") << "the loaded interval stays";
    EXPECT_FALSE(controls.checked(ids::CalendarCheck)) << "ticked in the row, but not a subscription";
    // Each control is flipped: Attach is on with no file, and every control that needs a file, a
    // subscription or a non-empty field is off.
    const Enabled without[] = {
        {ids::AttachButton, true},    {ids::DetachButton, false},     {ids::DownloadButton, false},
        {ids::CalendarCheck, false},  {ids::ExpiryDatePicker, false}, {ids::LicenseIntervalPopup, false},
        {ids::OpenLinkButton, false}, {ids::CopyOwnerButton, false},  {ids::CopyKeyButton, false},
    };
    for (const Enabled& e : without)
        EXPECT_EQ(controls.enabled(e.id), e.enabled) << "control " << e.id;
}

// A loaded type sets three controls apart. The calendar box is enabled only for a subscription,
// matched regardless of letter case, and is ticked only when the row also stores 1. The picker
// stays on for subscription, site/enterprise and single version, and the interval only for the
// first two. GPL turns all three off.
TEST_F(Editor, TheCalendarBoxAndThePickerFollowTheLoadedType) {
    struct Case {
        const char* type;
        const char* calendar_enabled;
        bool box_enabled, box_ticked, picker, interval;
    };
    const Case cases[] = {
        {"Subscription", "1", true, true, true, true},
        {"subscription", "1", true, true, true, true},
        {"Subscription", "0", true, false, true, true},
        {"Site/Enterprise", "1", false, false, true, true},
        {"Single version", "1", false, false, true, false},
        {"GPL", "1", false, false, false, false},
    };
    for (const Case& c : cases) {
        Row row;
        // Type and flag in the name keep the six rows apart; they get ids 1 to 6 in case order,
        // which the loop below relies on.
        row.app_name = std::string("App ") + c.type + c.calendar_enabled;
        row.type = c.type;
        row.calendar_enabled = c.calendar_enabled;
        insert(row);
    }
    build();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Calls the loader directly instead of going through the list, so nothing needs serving.
        load_license_form(ui, std::int64_t(i + 1));
        EXPECT_EQ(controls.enabled(ids::CalendarCheck), c.box_enabled) << c.type << c.calendar_enabled;
        EXPECT_EQ(controls.checked(ids::CalendarCheck), c.box_ticked) << c.type << c.calendar_enabled;
        EXPECT_EQ(controls.enabled(ids::ExpiryDatePicker), c.picker) << c.type;
        EXPECT_EQ(controls.enabled(ids::LicenseIntervalPopup), c.interval) << c.type;
        // Whatever the enablement, the stored interval text is shown unchanged.
        EXPECT_EQ(controls.text(ids::LicenseIntervalPopup), "Annually") << c.type;
    }
}

// A stored value that matches an entry only by letter case selects that entry; one that matches
// none is added as an extra entry. An untouched save writes the stored texts back, and the next
// load drops the extra entry.
TEST_F(Editor, AStoredTextOutsideThePopUpIsShownAndSavedBack) {
    Row odd;
    odd.category = "photo & video"; // another letter case: the entry is chosen
    odd.architecture = "RISC-V";    // no entry at all: shown as an extra one
    odd.type = "Lifetime";
    insert(odd);
    Row plain;
    plain.app_name = "Plain";
    insert(plain);
    build();
    // The architecture popup's usual number of entries; the stored RISC-V makes it eight.
    const int architectures = 7;

    EXPECT_EQ(controls.text(ids::CategoryPopup), "Photo & Video");
    EXPECT_EQ(controls.text(ids::ArchitecturePopup), "RISC-V");
    EXPECT_EQ(controls.item_count(ids::ArchitecturePopup), architectures + 1);
    // The case-insensitive match added no entry to the category popup.
    EXPECT_EQ(controls.item_count(ids::CategoryPopup), 21);

    // Lifetime keeps the subscription date rule out of the way, so this save must succeed with no
    // message.
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    const auto saved = fetch_license(state.database_path, 1);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->architecture, "RISC-V");
    EXPECT_EQ(saved->category, "photo & video") << "a column the user left alone keeps what is stored";

    // Loading a row whose architecture is a normal entry removes the extra one again.
    open(2);
    EXPECT_EQ(controls.text(ids::ArchitecturePopup), "ARM64");
    EXPECT_EQ(controls.item_count(ids::ArchitecturePopup), architectures) << "the extra entry went";
}

// Choosing a type applies the rules at once, after serve runs the popup's change.
TEST_F(Editor, LicenseTypeRules) {
    insert({});
    build();
    struct Case {
        int entry;
        bool picker;
        const char* date;
        bool interval;
        const char* interval_text;
        bool box_enabled, box_ticked;
    };
    // Entries are popup indexes. Subscription and Site/Enterprise keep the date and the ticked box
    // and set the interval to Monthly. Single version also keeps the date but disables the
    // interval. Lifetime and Other disable all three controls, untick the box and put 2038-01-01
    // into the picker, while the interval keeps Quarterly.
    const Case cases[] = {
        {0, true, "2031-05-05", true, "Monthly", true, true},       // Subscription
        {4, true, "2031-05-05", true, "Monthly", true, true},       // Site/Enterprise
        {1, true, "2031-05-05", false, "Monthly", true, true},      // Single version
        {2, false, "2038-01-01", false, "Quarterly", false, false}, // Lifetime
        {7, false, "2038-01-01", false, "Quarterly", false, false}, // Other
    };
    for (const Case& c : cases) {
        // Reset before every case so each result shows only what its own choice did, not what the
        // previous case left.
        controls.set_text(ids::ExpiryDatePicker, "2031-05-05");
        controls.set_text(ids::LicenseIntervalPopup, "Quarterly");
        controls.set_enabled(ids::CalendarCheck, true);
        controls.set_checked(ids::CalendarCheck, true);
        user_choose(controls, ids::LicenseTypePopup, c.entry);
        serve(table);
        const std::string type = controls.text(ids::LicenseTypePopup);
        EXPECT_EQ(controls.enabled(ids::ExpiryDatePicker), c.picker) << type;
        EXPECT_EQ(controls.text(ids::ExpiryDatePicker), c.date) << type;
        EXPECT_EQ(controls.enabled(ids::LicenseIntervalPopup), c.interval) << type;
        EXPECT_EQ(controls.text(ids::LicenseIntervalPopup), c.interval_text) << type;
        EXPECT_EQ(controls.enabled(ids::CalendarCheck), c.box_enabled) << type;
        EXPECT_EQ(controls.checked(ids::CalendarCheck), c.box_ticked) << type;
    }
}

TEST_F(Editor, NotesCounterAndCopyButtonsFollowTyping) {
    // The counter is 1024 minus the note's UTF-16 units and never goes below zero: 1030 and 1024
    // both give 0, 1023 gives 1, and the mixed text counts as 5 units, giving 1019.
    EXPECT_EQ(notes_label_text(std::string(1030, 'x')), "Notes\n(0 chars)");
    EXPECT_EQ(notes_label_text(std::string(1024, 'x')), "Notes\n(0 chars)");
    EXPECT_EQ(notes_label_text(std::string(1023, 'x')), "Notes\n(1 chars)");
    // UTF-16 units: é is one, the emoji two.
    EXPECT_EQ(notes_label_text("h\u00e9 \U0001F600"), "Notes\n(1019 chars)");

    Row row;
    row.notes = "";
    row.licensee = "";
    row.license_key = "";
    insert(row);
    build();
    // Typing three characters into the empty note leaves 1024 − 3 = 1021.
    user_type(controls, ids::NotesEditor, "abc");
    serve(table);
    EXPECT_EQ(controls.text(ids::NotesLabel), "Notes\n(1021 chars)");

    // The row's owner and key are empty, so both copy buttons start off.
    EXPECT_FALSE(controls.enabled(ids::CopyOwnerButton));
    user_type(controls, ids::LicenseOwnerField, "J");
    user_type(controls, ids::LicenseKeyField, "K");
    serve(table);
    EXPECT_TRUE(controls.enabled(ids::CopyOwnerButton));
    EXPECT_TRUE(controls.enabled(ids::CopyKeyButton));
    // Emptied by the user: the field reports a change.
    controls.set_text(ids::LicenseKeyField, "");
    // Dispatching the change event directly runs the key field's rule without serve.
    dispatch_event(table,
                   {EventKind::control, ids::LicenseKeyField, EventSub::change, window_ids::MainWindow});
    EXPECT_EQ(controls.text(ids::LicenseKeyField), "");
    // Each copy button follows only its own field: emptying the key leaves the owner's button on.
    EXPECT_FALSE(controls.enabled(ids::CopyKeyButton));
    EXPECT_TRUE(controls.enabled(ids::CopyOwnerButton));
}

// The link is judged only when focus leaves the field. Text holding an http or https address with
// a dotted host is kept and enables Open Link; anything else is emptied and disables it. An
// address inside other words counts.
TEST_F(Editor, WebLinkKeptOrEmptiedOnLeavingTheField) {
    struct Case {
        const char* text;
        bool kept;
    };
    const Case cases[] = {
        {"ftp.example", false},
        {"see https://www.example.com/buy?x=1 for renewals", true},
        {"http://shop.example.org", true},
        {"https://localhost", false},   // no dot before a top-level part
        {"HTTPS://EXAMPLE.COM", false}, // the scheme is matched case-sensitively
    };
    Row row;
    row.support_contact = "";
    insert(row);
    build();
    for (const Case& c : cases) {
        // Cleared before each case so the previous case's text is not judged again.
        controls.set_text(ids::WebLinkField, "");
        user_focus(controls, ids::WebLinkField);
        user_type(controls, ids::WebLinkField, c.text);
        serve(table);
        EXPECT_EQ(controls.text(ids::WebLinkField), c.text) << "typing never empties the field";
        user_focus(controls, ids::AppNameField);
        serve(table);
        EXPECT_EQ(controls.text(ids::WebLinkField), c.kept ? c.text : "") << c.text;
        EXPECT_EQ(controls.enabled(ids::OpenLinkButton), c.kept) << c.text;
    }

    // Open Link hands the field's text to the opener unchanged.
    controls.set_text(ids::WebLinkField, "https://www.example.com/");
    controls.set_enabled(ids::OpenLinkButton, true);
    click(ids::OpenLinkButton);
    EXPECT_EQ(fake.services.opened_urls, (std::vector<std::string>{"https://www.example.com/"}));
}

} // namespace
} // namespace tessaroll::testing
