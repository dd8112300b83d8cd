// The editor: loading a licence, the live rules while editing, and Add, Duplicate, Delete and Save as
// the dispatch runs them, with the Touch ID gate and the masking of the key.

#include "ui/editor_commands.h"
#include "ui/editor_form.h"

#include "store/records.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tessaroll::testing {
namespace {

// Every column the editor shows, one licence per call.
struct Row {
    // Every default is non-empty, so a default Row is a complete subscription with an attachment,
    // owner, key and web link, which is the state LoadFillsEveryControl expects.
    std::string vendor = "Acme";
    std::string category = "Developer Tools";
    std::string app_name = "Editor";
    std::string version = "2.1";
    std::string licensee = "Jane";
    std::string license_key = "KEY-123";
    std::string notes = "first\nsecond";
    // Subscription is the only type that enables the calendar box.
    std::string type = "Subscription";
    // A day after the epoch, so the subscription date rule accepts this row on save.
    std::string expiry_date = "2026-03-15";
    std::string support_contact = "https://acme.example.com/store";
    std::string app_type = "Menu Bar App";
    // A non-empty name fills the attachment label and enables Detach and Download.
    std::string attachment_filename = "manual.pdf";
    // Spliced into the SQL unquoted, so it must be a valid numeric literal; "12.5" loads as 12.50.
    std::string cost = "12.5";
    std::string platform = "Linux";
    std::string os_version = "12.4";
    std::string license_interval = "Annually";
    std::string architecture = "ARM64";
    // Also unquoted: for a subscription, "1" ticks the calendar box and "0" leaves it clear.
    std::string calendar_enabled = "1";
    std::string currency_code = "EUR";
};

// Builds an SQL string literal by wrapping the text in single quotes and doubling each embedded
// quote: it's becomes 'it''s', and empty text becomes ''.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Each test inserts rows, builds the window, then drives controls and serves the table so the real
// editor commands run against the fakes and the database.
class Editor : public UiTest {
  protected:
    // The loader is wired in before the table is built so that list selections reach
    // load_license_form. The editor commands are added to the main window's table so a single
    // table dispatches both.
    void SetUp() override {
        ui.load_license_form = [this](std::int64_t id) { load_license_form(ui, id); };
        table = main_window_commands(ui);
        add_editor_commands(ui, table);
    }

    // Each call adds one row, and the tests rely on ids 1, 2 and so on in call order. cost and
    // calendar_enabled go in as raw SQL; every other field goes through quoted.
    void insert(const Row& r) {
        sql("INSERT INTO licenses (vendor, category, app_name, version, licensee, license_key, notes, type, "
            "expiry_date, support_contact, app_type, attachment_filename, cost, platform, os_version, "
            "license_interval, architecture, calendar_enabled, currency_code) VALUES (" +
            quoted(r.vendor) + "," + quoted(r.category) + "," + quoted(r.app_name) + "," + quoted(r.version) +
            "," + quoted(r.licensee) + "," + quoted(r.license_key) + "," + quoted(r.notes) + "," +
            quoted(r.type) + "," + quoted(r.expiry_date) + "," + quoted(r.support_contact) + "," +
            quoted(r.app_type) + "," + quoted(r.attachment_filename) + "," + r.cost + "," +
            quoted(r.platform) + "," + quoted(r.os_version) + "," + quoted(r.license_interval) + "," +
            quoted(r.architecture) + "," + r.calendar_enabled + "," + quoted(r.currency_code) + ")");
    }

    // Builds the window, which also loads a licence into the editor.
    void build() { ASSERT_TRUE(build_main_window(ui)); }

    // As a click on the licence's row does.
    void open(std::int64_t id) {
        // Finds the list row that holds the id and chooses it as a user would. serve then runs the
        // selection, and the assert confirms the editor switched.
        for (std::size_t row = 0; row < state.record_ids.size(); ++row)
            if (state.record_ids[row] == id)
                user_choose(controls, ids::LicenseList, int(row));
        serve(table);
        ASSERT_EQ(state.current_record_id, id);
    }

    void click(int id) {
        // user_click only simulates the press; serve runs the command it triggers.
        user_click(controls, id);
        serve(table);
    }
    void menu(int command) {
        // Menu commands go straight to dispatch_event as plain menu events for the main window, so
        // they need no serve.
        dispatch_event(table, {EventKind::menu, command, EventSub::plain, window_ids::MainWindow});
    }

    // The form as a user would leave it before Save Changes.
    void fill_valid_form() {
        // The name and price pass their checks, and Lifetime (entry 2) needs no date, so a save of
        // this form passes validation.
        controls.set_text(ids::AppNameField, "Editor");
        controls.set_text(ids::PriceField, "1.00");
        user_choose(controls, ids::LicenseTypePopup, 2); // Lifetime: no date needed
        serve(table);
    }

    // Built in SetUp and shared by serve, dispatch_event and the helpers above.
    CommandTable table;
};

// Loads the default row and checks every control, then loads a sparse Lifetime row and checks that
// each enablement is reversed.
TEST_F(Editor, LoadFillsEveryControl) {
    // The locale's currency, used only where a row stores none.
    fake.facts.currency = "GBP";
    insert({});
    build();
    // The window's own first load has already made licence 1 current.
    ASSERT_EQ(state.current_record_id, 1);

    struct Shown {
        int id;
        const char* text;
    };
    // The counter gives 1024 minus the 12 characters of "first\nsecond", so 1012. The price 12.5
    // shows as 12.50, and the key shows in full under its mask.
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
        {ids::ExpiryDatePicker, "2026-03-15"},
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
    EXPECT_TRUE(controls.masked(ids::LicenseKeyField));
    EXPECT_TRUE(controls.checked(ids::CalendarCheck));

    struct Enabled {
        int id;
        bool enabled;
    };
    // The attachment disables Attach alone. The subscription type enables the calendar box, picker
    // and interval, and the non-empty link, owner and key enable their buttons.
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
    // One chained assignment empties five fields.
    bare.licensee = bare.license_key = bare.support_contact = bare.attachment_filename = bare.currency_code =
        "";
    // Lifetime with a stored date and a ticked flag: the date and interval load but stay disabled,
    // and the box shows unticked.
    bare.type = "Lifetime";
    bare.cost = "0";
    bare.expiry_date = "2030-07-01";
    insert(bare);
    // Refreshed so the row inserted after build has an entry that open can choose.
    refresh_all_licenses(ui);
    open(2);
    EXPECT_EQ(controls.text(ids::AttachmentLabel), "No file attached");
    EXPECT_EQ(controls.text(ids::PriceField), "0.00");
    EXPECT_EQ(controls.text(ids::CurrencyPopup), "GBP") << "the locale's currency stands in for none";
    EXPECT_EQ(controls.text(ids::ExpiryDatePicker), "2030-07-01") << "the loaded date stays";
    EXPECT_EQ(controls.text(ids::LicenseIntervalPopup), "Annually") << "the loaded interval stays";
    EXPECT_FALSE(controls.checked(ids::CalendarCheck)) << "ticked in the row, but not a subscription";
    // With no file, no subscription and no field text, only Attach stays on.
    const Enabled without[] = {
        {ids::AttachButton, true},    {ids::DetachButton, false},     {ids::DownloadButton, false},
        {ids::CalendarCheck, false},  {ids::ExpiryDatePicker, false}, {ids::LicenseIntervalPopup, false},
        {ids::OpenLinkButton, false}, {ids::CopyOwnerButton, false},  {ids::CopyKeyButton, false},
    };
    for (const Enabled& e : without)
        EXPECT_EQ(controls.enabled(e.id), e.enabled) << "control " << e.id;
}

// Three controls follow the stored type. The calendar box is enabled for subscriptions in any
// letter case and ticked only with a stored 1. The picker is on for subscription, site/enterprise
// and single version, the interval only for subscription and site/enterprise, and GPL gets none.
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
        // The names differ per case; the rows take ids 1 to 6 in case order.
        row.app_name = std::string("App ") + c.type + c.calendar_enabled;
        row.type = c.type;
        row.calendar_enabled = c.calendar_enabled;
        insert(row);
    }
    build();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // A direct loader call, with index i mapping to id i + 1.
        load_license_form(ui, std::int64_t(i + 1));
        EXPECT_EQ(controls.enabled(ids::CalendarCheck), c.box_enabled) << c.type << c.calendar_enabled;
        EXPECT_EQ(controls.checked(ids::CalendarCheck), c.box_ticked) << c.type << c.calendar_enabled;
        EXPECT_EQ(controls.enabled(ids::ExpiryDatePicker), c.picker) << c.type;
        EXPECT_EQ(controls.enabled(ids::LicenseIntervalPopup), c.interval) << c.type;
        // The stored interval stays in the popup whether or not it is enabled.
        EXPECT_EQ(controls.text(ids::LicenseIntervalPopup), "Annually") << c.type;
    }
}

// A case-only match selects the popup's own spelling, while an unknown value becomes a temporary
// extra entry. Saving without touching either keeps the stored text, and the next licence's load
// removes the extra entry.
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
    // The architecture popup's usual entry count; a stored value it lacks adds one.
    const int architectures = 7;

    EXPECT_EQ(controls.text(ids::CategoryPopup), "Photo & Video");
    EXPECT_EQ(controls.text(ids::ArchitecturePopup), "RISC-V");
    // Seven usual entries plus the stored RISC-V.
    EXPECT_EQ(controls.item_count(ids::ArchitecturePopup), architectures + 1);
    EXPECT_EQ(controls.item_count(ids::CategoryPopup), 21);

    // Lifetime needs no date, so this unchanged save passes validation and writes the stored
    // strings back.
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    const auto saved = fetch_license(state.database_path, 1);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->architecture, "RISC-V");
    EXPECT_EQ(saved->category, "photo & video") << "a column the user left alone keeps what is stored";

    open(2);
    // ARM64 is a normal entry, so loading it drops the extra one.
    EXPECT_EQ(controls.text(ids::ArchitecturePopup), "ARM64");
    EXPECT_EQ(controls.item_count(ids::ArchitecturePopup), architectures) << "the extra entry went";
}

// Picking each type in the popup applies its rules to the picker, interval and calendar box right
// away.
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
    // Subscription and Site/Enterprise turn the interval to Monthly and keep the date and the
    // ticked box. Single version keeps the date but disables the interval. Lifetime and Other
    // disable everything, untick the box and reset the picker to 2038-01-01.
    const Case cases[] = {
        {0, true, "2031-05-05", true, "Monthly", true, true},       // Subscription
        {4, true, "2031-05-05", true, "Monthly", true, true},       // Site/Enterprise
        {1, true, "2031-05-05", false, "Monthly", true, true},      // Single version
        {2, false, "2038-01-01", false, "Quarterly", false, false}, // Lifetime
        {7, false, "2038-01-01", false, "Quarterly", false, false}, // Other
    };
    for (const Case& c : cases) {
        // The same starting state for every case, so no result depends on the case before it.
        controls.set_text(ids::ExpiryDatePicker, "2031-05-05");
        controls.set_text(ids::LicenseIntervalPopup, "Quarterly");
        controls.set_enabled(ids::CalendarCheck, true);
        controls.set_checked(ids::CalendarCheck, true);
        user_choose(controls, ids::LicenseTypePopup, c.entry);
        serve(table);
        // Read back from the popup to label any failure.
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
    // Remaining characters are 1024 minus UTF-16 units, clamped at zero, so 1030 gives 0 rather
    // than a negative count.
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
    // Three typed characters leave 1021.
    user_type(controls, ids::NotesEditor, "abc");
    serve(table);
    EXPECT_EQ(controls.text(ids::NotesLabel), "Notes\n(1021 chars)");

    // The row has no owner, so Copy Owner starts disabled.
    EXPECT_FALSE(controls.enabled(ids::CopyOwnerButton));
    user_type(controls, ids::LicenseOwnerField, "J");
    user_type(controls, ids::LicenseKeyField, "K");
    serve(table);
    EXPECT_TRUE(controls.enabled(ids::CopyOwnerButton));
    EXPECT_TRUE(controls.enabled(ids::CopyKeyButton));
    // Emptied by the user: the field reports a change.
    controls.set_text(ids::LicenseKeyField, "");
    // A change event dispatched directly, standing for the user's edit, runs the key field's rule
    // without serve.
    dispatch_event(table,
                   {EventKind::control, ids::LicenseKeyField, EventSub::change, window_ids::MainWindow});
    EXPECT_EQ(controls.text(ids::LicenseKeyField), "");
    EXPECT_FALSE(controls.enabled(ids::CopyKeyButton));
    // The owner's button depends only on the owner field.
    EXPECT_TRUE(controls.enabled(ids::CopyOwnerButton));
}

// The link rule runs on focus loss, not on typing. Only text with an http or https address whose
// host has a dot survives, and Open Link's enablement matches what survived.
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
        // Emptied before each case so nothing from the previous case is judged again.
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

    controls.set_text(ids::WebLinkField, "https://www.example.com/");
    controls.set_enabled(ids::OpenLinkButton, true);
    // The button passes the link text to the opener exactly once, unchanged.
    click(ids::OpenLinkButton);
    EXPECT_EQ(fake.services.opened_urls, (std::vector<std::string>{"https://www.example.com/"}));
}

// Refusals come one at a time, in a fixed order, as a single stop-icon message, and nothing
// reaches the database until every check passes.
TEST_F(Editor, SaveRefusesInOrder) {
    Row other;
    other.app_name = "Taken";
    other.version = "3";
    other.vendor = "Somebody Else";
    insert(other);
    insert({});
    build();
    // Licence 2 is edited so that licence 1, Taken version 3, can clash with it.
    open(2);

    struct Case {
        const char* name;
        const char* version;
        const char* price;
        int type_entry;
        const char* date;
        const char* text;
    };
    // The first case fails both the name and the price, but only the name message shows, so the
    // name is checked first. Blank or no-break-space names count as empty, and a subscription's
    // 2038-01-01 or 1970-01-01 counts as no valid date.
    const Case cases[] = {
        {"   ", "1", "-1", 2, "2038-01-01", "An App name is required!\n"},
        {"\xC2\xA0", "1", "0", 2, "2038-01-01", "An App name is required!\n"}, // a no-break space
        {"Editor", "1", "-0.01", 0, "2038-01-01", "The Cost or Price Paid cannot be negative!\n"},
        {"Editor", "1", "0", 0, "2038-01-01", "Subscriptions must have a valid expiration date!\n"},
        {"Editor", "1", "0", 0, "1970-01-01", "Subscriptions must have a valid expiration date!\n"},
        {"Taken", "3", "0", 2, "2038-01-01",
         "A duplicate license was detected for the App name and/or version.\n"},
    };
    for (const Case& c : cases) {
        fake.messages.shown.clear();
        // Chosen before the texts, since a type choice can reset the picker's date.
        user_choose(controls, ids::LicenseTypePopup, c.type_entry);
        serve(table);
        controls.set_text(ids::AppNameField, c.name);
        controls.set_text(ids::AppVersionField, c.version);
        controls.set_text(ids::PriceField, c.price);
        controls.set_text(ids::ExpiryDatePicker, c.date);
        click(ids::SaveChangesButton);
        EXPECT_EQ(fake.messages.shown, (std::vector<ShownMessage>{{"Error!", c.text, IconKind::stop}}))
            << c.text;
    }
    // No sound and no write after any refusal.
    EXPECT_TRUE(fake.services.sounds.empty());
    EXPECT_EQ(fetch_license(state.database_path, 2)->app_name, "Editor") << "nothing written";
    EXPECT_EQ(fetch_license(state.database_path, 2)->version, "2.1");

    // A subscription with a real day passes the date check, and a licence never conflicts with itself.
    controls.set_text(ids::AppNameField, "Editor");
    controls.set_text(ids::AppVersionField, "2.1");
    user_choose(controls, ids::LicenseTypePopup, 0);
    serve(table);
    // The first day after the epoch passes, and the licence's own name and version are not counted
    // as a duplicate of itself.
    controls.set_text(ids::ExpiryDatePicker, "1970-01-02");
    fake.messages.shown.clear();
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(fetch_license(state.database_path, 2)->expiry_date, "1970-01-02");
}

// Every editable control gets a new value, and the stored row must match field by field, including
// the trimmed name and a price written with a decimal comma.
TEST_F(Editor, SaveWritesEveryColumn) {
    insert({});
    build();
    QtControls& c = controls;
    c.set_text(ids::PublisherCombo, "Globex");
    c.set_text(ids::CategoryPopup, "Utilities");
    // Leading and trailing spaces are trimmed on save.
    c.set_text(ids::AppNameField, "  Spaced Out  ");
    c.set_text(ids::AppVersionField, "9");
    c.set_text(ids::LicenseOwnerField, "John");
    c.set_text(ids::LicenseKeyField, "NEW-KEY");
    c.set_text(ids::NotesEditor, "one\ntwo " + std::string(1030, 'n'));
    c.set_text(ids::ExpiryDatePicker, "2027-12-31");
    c.set_text(ids::WebLinkField, "https://globex.example.com");
    c.set_text(ids::AppTypePopup, "Driver");
    // "5,5" must be stored as 5.5.
    c.set_text(ids::PriceField, "5,5");
    c.set_text(ids::CurrencyPopup, "CHF");
    c.set_text(ids::PlatformPopup, "Windows");
    c.set_text(ids::MinOSField, "11");
    c.set_text(ids::LicenseIntervalPopup, "Quarterly");
    c.set_text(ids::ArchitecturePopup, "Universal");
    c.set_checked(ids::CalendarCheck, false);
    // A selection before the save shows the rebuild, since the rebuilt list has none selected.
    c.select_item(ids::LicenseList, 0);
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    // One sound entry for the single successful save.
    EXPECT_EQ(fake.services.sounds, (std::vector<int>{11}));
    // Name, version in parentheses and the attachment mark.
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Spaced Out (9) \U0001F4CE"}));
    EXPECT_EQ(c.selected_index(ids::LicenseList), -1) << "the list was rebuilt";

    LicenseRecord expected;
    expected.id = 1;
    expected.vendor = "Globex";
    expected.category = "Utilities";
    expected.app_name = "Spaced Out";
    expected.version = "9";
    expected.licensee = "John";
    expected.license_key = "NEW-KEY";
    expected.notes = "one\ntwo " + std::string(1030, 'n');
    expected.type = "Subscription";
    expected.expiry_date = "2027-12-31";
    expected.support_contact = "https://globex.example.com";
    expected.app_type = "Driver";
    expected.attachment_filename = "manual.pdf";
    expected.cost = 5.5; // the decimal comma is read as one
    expected.currency_code = "CHF";
    expected.platform = "Windows";
    expected.os_version = "11";
    expected.license_interval = "Quarterly";
    expected.architecture = "Universal";
    expected.calendar_enabled = 0;
    // LicenseRecord equality covers every column at once; type and attachment were left alone and
    // keep the row's values.
    EXPECT_EQ(fetch_license(state.database_path, 1), expected);

    // The price as text, and a disabled picker writes no expiry.
    c.set_text(ids::PriceField, "abc");
    user_choose(c, ids::LicenseTypePopup, 2);
    serve(table);
    click(ids::SaveChangesButton);
    auto connection = Connection::open(state.database_path);
    ASSERT_TRUE(connection);
    Query q(*connection, "SELECT cost, expiry_date, type, calendar_enabled FROM licenses WHERE id=1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "0.0");
    EXPECT_EQ(q.text(1), "2038-01-01");
    EXPECT_EQ(q.text(2), "Lifetime");
    EXPECT_EQ(q.text(3), "0");
}

TEST_F(Editor, TextsLongerThanTheirFieldsSurviveLoadAndAnUnchangedSave) {
    // Texts the editor never limits (the import writes what the scan holds) or that were typed before.
    Row long_row;
    // Longer than typing allows; the load must show these whole and an unchanged save must write
    // them back.
    long_row.app_name = std::string(200, 'A');
    long_row.version = "14.2.1 (build 23C71)";
    long_row.licensee = std::string(150, 'o');
    long_row.license_key = std::string(600, 'k');
    long_row.support_contact = "https://example.com/" + std::string(1100, 'p');
    long_row.os_version = "10.15.7 (Catalina)";
    long_row.cost = "123456789012.5";
    insert(long_row);
    build();
    EXPECT_EQ(controls.text(ids::AppNameField), long_row.app_name);
    EXPECT_EQ(controls.text(ids::AppVersionField), long_row.version);
    EXPECT_EQ(controls.text(ids::LicenseKeyField), long_row.license_key);
    // Two decimals even for a twelve-digit price.
    EXPECT_EQ(controls.text(ids::PriceField), "123456789012.50");

    controls.select_item(ids::LicenseList, 0);
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    const auto stored = fetch_license(state.database_path, 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->app_name, long_row.app_name);
    EXPECT_EQ(stored->version, long_row.version);
    EXPECT_EQ(stored->licensee, long_row.licensee);
    EXPECT_EQ(stored->license_key, long_row.license_key);
    EXPECT_EQ(stored->support_contact, long_row.support_contact);
    EXPECT_EQ(stored->os_version, long_row.os_version);
    EXPECT_EQ(stored->cost, 123456789012.5);

    // Typing still cannot lengthen a text beyond its limit, only shorten it.
    user_focus(controls, ids::AppVersionField);
    // The cursor goes to the end; the next typed character is refused because the text is already
    // past the field's limit.
    user_key(controls, window_ids::MainWindow, "End");
    user_type(controls, ids::AppVersionField, "9");
    EXPECT_EQ(controls.text(ids::AppVersionField), long_row.version);
}

// A trigger aborts every delete. After a yes to the confirmation, the second message is the error
// with SQLite's text, and the licence stays current and visible with its row kept.
TEST_F(Editor, AFailedDeleteIsReportedAndKeepsTheLicence) {
    insert({});
    build();
    sql("CREATE TRIGGER keep BEFORE DELETE ON licenses BEGIN SELECT RAISE(ABORT, 'rows are kept'); END");
    // One queued yes for the confirmation that comes first.
    fake.messages.yes_no_answers = {true};
    click(ids::DeleteLicenseButton);
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown[1],
              (ShownMessage{"Error!", "The license could not be deleted: rows are kept\n", IconKind::stop}));
    EXPECT_EQ(state.current_record_id, 1);
    EXPECT_TRUE(controls.visible(ids::AppNameField));
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 1);
}

// Add and Duplicate refresh the list even when their insert fails, so rows added directly to the
// database appear each time, and the failures show no message.
TEST_F(Editor, AFailedInsertStillRefreshesTheList) {
    insert({});
    build();
    // Rows added behind the list's back show after the refresh that follows even a failed insert.
    sql("INSERT INTO licenses (app_name) VALUES ('Added Elsewhere')");
    // Created after the direct insert, so only the Add button's insert is refused.
    sql("CREATE TRIGGER no_new_rows BEFORE INSERT ON licenses BEGIN SELECT RAISE(ABORT, 'full'); END");
    click(ids::AddLicenseButton);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 2);

    // Dropped just long enough for one more direct insert, then recreated so Duplicate's insert
    // fails too.
    sql("DROP TRIGGER no_new_rows");
    sql("INSERT INTO licenses (app_name) VALUES ('Added Later')");
    sql("CREATE TRIGGER no_new_rows BEFORE INSERT ON licenses BEGIN SELECT RAISE(ABORT, 'full'); END");
    click(ids::DuplicateButton);
    // The list now shows the default row and both direct inserts.
    EXPECT_EQ(controls.item_count(ids::LicenseList), 3);
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(Editor, AFailingUpdateIsReportedNotCelebrated) {
    insert({});
    build();
    fill_valid_form();
    sql("CREATE TRIGGER read_only BEFORE UPDATE ON licenses BEGIN SELECT RAISE(ABORT, 'the register is "
        "read-only'); END");
    controls.select_item(ids::LicenseList, 0);
    click(ids::SaveChangesButton);
    EXPECT_EQ(
        fake.messages.shown,
        (std::vector<ShownMessage>{
            {"Error!", "The license could not be saved: the register is read-only\n", IconKind::stop}}));
    EXPECT_TRUE(fake.services.sounds.empty());
    EXPECT_EQ(controls.selected_index(ids::LicenseList), 0) << "no refresh as after a success";
    EXPECT_EQ(fetch_license(state.database_path, 1)->type, "Subscription");
}

// Delete asks a yes/no question first and acts only on yes; with no current licence, neither
// trigger asks anything.
TEST_F(Editor, DeleteAsksFirst) {
    insert({});
    build();
    fake.messages.yes_no_answers = {false};
    // The no answer leaves the row and the current licence alone.
    click(ids::DeleteLicenseButton);
    EXPECT_EQ(fake.messages.shown,
              (std::vector<ShownMessage>{{"Confirmation", "Delete this license?\n", IconKind::app}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 1);
    EXPECT_EQ(state.current_record_id, 1);

    fake.messages.yes_no_answers = {true};
    // The key path asks the same question; yes deletes the row, sets the current id to -1, hides
    // the form and shows the empty-state text.
    menu(commands::DeleteKey);
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 0);
    EXPECT_EQ(state.current_record_id, -1);
    EXPECT_FALSE(controls.visible(ids::AppNameField));
    EXPECT_TRUE(controls.visible(ids::EmptyStateText));
    EXPECT_TRUE(items(ids::LicenseList).empty());

    // No current licence: neither the button nor the key asks anything.
    click(ids::DeleteLicenseButton);
    menu(commands::DeleteKey);
    // Still only the two confirmations from above.
    EXPECT_EQ(fake.messages.shown.size(), 2u);
}

TEST_F(Editor, AddAndDuplicateRefreshTheList) {
    insert({});
    build();
    // The menu and the button each insert a placeholder licence; the second gets a number to tell
    // it apart. Both list before the existing entry, and the editor stays on licence 1.
    menu(commands::AddKey);
    click(ids::AddLicenseButton);
    EXPECT_EQ(items(ids::LicenseList),
              (std::vector<std::string>{"\U0001F53A App License [NEW]", "\U0001F53A App License 1 [NEW]",
                                        "Editor (2.1) \U0001F4CE"}));
    EXPECT_EQ(state.current_record_id, 1) << "the editor keeps its licence";
    EXPECT_EQ(controls.text(ids::AppNameField), "Editor");

    click(ids::DuplicateButton);
    // Duplicate copies the current licence with " Copy" added to its name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses WHERE app_name='Editor Copy'"), 1);
    EXPECT_EQ(controls.item_count(ids::LicenseList), 4);

    // ⇧⌘D wants a current licence; the button with none does nothing either.
    state.current_record_id = -1;
    menu(commands::DuplicateKey);
    click(ids::DuplicateButton);
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 4);
    EXPECT_TRUE(fake.messages.shown.empty());
}

// With Touch ID on, each guarded command takes one refused answer. Save, the delete button, the
// delete key, copying the key and the reveal shortcut all leave everything as it was, with no
// message or sound.
TEST_F(Editor, TheGateGuardsSaveDeleteCopyKeyAndReveal) {
    insert({});
    build();
    state.touch_id = true;
    fake.auth.answers = {false, false, false, false, false};
    // A changed name, so a save that slipped through would show in the database.
    controls.set_text(ids::AppNameField, "Changed");
    click(ids::SaveChangesButton);
    click(ids::DeleteLicenseButton);
    menu(commands::DeleteKey);
    click(ids::CopyKeyButton);
    user_key(controls, window_ids::MainWindow, "Cmd+M");
    serve(table);
    EXPECT_TRUE(fake.auth.answers.empty()) << "each guarded command asked once";
    EXPECT_EQ(fetch_license(state.database_path, 1)->app_name, "Editor");
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 1);
    EXPECT_EQ(fake.services.clipboard, "");
    EXPECT_EQ(fake.services.secret_clear_seconds, -1);
    EXPECT_TRUE(controls.masked(ids::LicenseKeyField));
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_TRUE(fake.services.sounds.empty());

    // The owner is copied without asking; the key after a successful authentication.
    click(ids::CopyOwnerButton);
    EXPECT_EQ(fake.services.clipboard, "Jane");
    // One answer for the copy and one for the reveal below.
    fake.auth.answers = {true, true};
    click(ids::CopyKeyButton);
    EXPECT_EQ(fake.services.clipboard, "KEY-123");
    // Two sound entries, one per copy.
    EXPECT_EQ(fake.services.sounds, (std::vector<int>{11, 11}));
    menu(commands::ToggleKeyVisibilityKey);
    EXPECT_FALSE(controls.masked(ids::LicenseKeyField));
}

// The key goes on the clipboard as a secret to be cleared after the preference's seconds; the
// owner as an ordinary copy.
TEST_F(Editor, CopiedKeyIsASecretForThePreferredSeconds) {
    insert({});
    build();
    click(ids::CopyOwnerButton);
    EXPECT_EQ(fake.services.clipboard, "Jane");
    EXPECT_EQ(fake.services.secret_clear_seconds, -1);

    struct Case {
        std::optional<int> stored;
        int seconds;
    };
    // Absent or negative stored seconds fall back to 30, while 0 and positive values are used as
    // given.
    for (const Case& c : {Case{std::nullopt, 30}, Case{1, 1}, Case{0, 0}, Case{-5, 30}, Case{86400, 86400}}) {
        if (c.stored)
            fake.settings.values[clipboard_clear_seconds_key] = *c.stored;
        else
            fake.settings.values.erase(clipboard_clear_seconds_key);
        fake.services.clipboard.clear();
        click(ids::CopyKeyButton);
        EXPECT_EQ(fake.services.clipboard, "KEY-123");
        EXPECT_EQ(fake.services.secret_clear_seconds, c.seconds) << "stored " << c.stored.value_or(-99);
    }
    // Six entries: the owner copy plus five key copies.
    EXPECT_EQ(fake.services.sounds, (std::vector<int>(6, 11)));
}

// The revealed state survives loading another licence, and the menu command masks the key again.
TEST_F(Editor, TheRevealedKeyStaysRevealedForTheNextLicence) {
    insert({});
    Row second;
    second.app_name = "Second";
    second.license_key = "SECOND-KEY";
    insert(second);
    build();
    user_key(controls, window_ids::MainWindow, "Cmd+M");
    serve(table);
    EXPECT_FALSE(controls.masked(ids::LicenseKeyField));
    open(1);
    EXPECT_EQ(controls.text(ids::LicenseKeyField), "KEY-123");
    EXPECT_FALSE(controls.masked(ids::LicenseKeyField));
    menu(commands::ToggleKeyVisibilityKey);
    EXPECT_TRUE(controls.masked(ids::LicenseKeyField));
}

// Sets XDG_RUNTIME_DIR for this object's lifetime, restoring the previous value or unsetting the
// variable on destruction.
class ScopedRuntimeDir {
  public:
    explicit ScopedRuntimeDir(const std::string& folder) {
        // Copied before setenv, because getenv's pointer may not survive it.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = old;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~ScopedRuntimeDir() {
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

  private:
    // Empty means the variable did not exist, so the destructor unsets it rather than leaving an
    // empty value.
    std::optional<std::string> saved_;
};

// A ticked save writes an .ics file named from the app name into XDG_RUNTIME_DIR and asks xdg-open
// to open it. A failed launch is reported after a save that stands, and an unticked save writes
// nothing.
TEST_F(Editor, ATickedSaveHandsAReminderToTheCalendar) {
    TempDir runtime;
    const ScopedRuntimeDir scoped(runtime.path().string());
    Row row;
    row.app_name = "Foo";
    insert(row);
    build();
    controls.set_text(ids::ExpiryDatePicker, "2025-01-31");
    click(ids::SaveChangesButton);

    const std::string path = runtime.file("License_Foo.ics");
    ASSERT_EQ(fake.services.launches.size(), 1u);
    EXPECT_EQ(fake.services.launches[0].program, "xdg-open");
    EXPECT_EQ(fake.services.launches[0].arguments, (std::vector<std::string>{path}));
    const std::string text = read_file(path);
    EXPECT_NE(text.find("\r\nDTSTART:20250131T000000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nSUMMARY:Foo License Expiration Reminder\r\n"), std::string::npos) << text;

    // A calendar program that cannot start is told; the save stands.
    fake.services.launches_start = false;
    controls.set_text(ids::AppVersionField, "2");
    click(ids::SaveChangesButton);
    EXPECT_EQ(fake.messages.shown,
              (std::vector<ShownMessage>{{"Error!",
                                          "The Calendar file could not be handed to xdg-open: " + path + "\n",
                                          IconKind::stop}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses WHERE version = '2'"), 1);
    // Both saves succeeded, so each left one sound entry.
    EXPECT_EQ(fake.services.sounds, (std::vector<int>{11, 11}));

    // Unticked: no file.
    std::filesystem::remove(path);
    controls.set_checked(ids::CalendarCheck, false);
    click(ids::SaveChangesButton);
    // The unticked save added no launch to the two recorded so far.
    EXPECT_EQ(fake.services.launches.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LocalMidnight, CountsWallClockDays) {
    // Days since 1970-01-01 times 86400, whatever the zone: 2025-01-31 is day 20119, giving
    // 1738281600, and 2024-02-29 is day 19782, giving 1709164800.
    EXPECT_EQ(local_midnight_seconds("2025-01-31"), 1738281600);
    EXPECT_EQ(local_midnight_seconds("1970-01-01"), 0);
    EXPECT_EQ(local_midnight_seconds("1969-12-31"), -86400);
    EXPECT_EQ(local_midnight_seconds("2024-02-29"), 1709164800);
    // Empty text, impossible dates, short or trailing forms, non-digits, year 0 and extreme
    // numbers all yield nullopt.
    for (const char* bad : {"", "2025-02-30", "2025-13-01", "2025-1", "2025-01-31x", "abcd-01-01",
                            "-2147483648-01-01", "0-01-01", "2025--2147483648-01"})
        EXPECT_EQ(local_midnight_seconds(bad), std::nullopt) << bad;
}

// Days strictly after the epoch are stored as given; the epoch day, earlier days, impossible dates
// and empty text all become no_expiry_date.
TEST(StoredExpiryDate, ADayAfterTheEpochOrNone) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-01-31", "2025-01-31"}, {"1970-01-02", "1970-01-02"}, {"2038-01-01", "2038-01-01"},
        {"1970-01-01", no_expiry_date}, {"1969-12-31", no_expiry_date}, {"2025-02-30", no_expiry_date},
        {"", no_expiry_date},
    };
    for (const auto& [day, stored] : cases)
        EXPECT_EQ(stored_expiry_date(day), stored) << day;
}

} // namespace
} // namespace tessaroll::testing
