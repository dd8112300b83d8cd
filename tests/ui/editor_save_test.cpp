// The editor's Save Changes: its refusals in order, what it writes, and the calendar reminder.

#include "editor_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

namespace tessaroll::testing {
namespace {

// Each invalid form gets exactly one stop-icon message, and the checks run in order: name,
// negative cost, subscription date, then duplicate name and version.
TEST_F(Editor, SaveRefusesInOrder) {
    Row other;
    other.app_name = "Taken";
    other.version = "3";
    other.vendor = "Somebody Else";
    insert(other);
    insert({});
    build();
    // Licence 2 is the one edited, so licence 1, Taken version 3, is there to clash with.
    open(2);

    struct Case {
        const char* name;
        const char* version;
        const char* price;
        int type_entry;
        const char* date;
        const char* text;
    };
    // The first case breaks both the name rule and the price rule yet shows only the name message,
    // which fixes their order. Whitespace alone, a no-break space included, counts as no name. For
    // a subscription, 2038-01-01 and 1970-01-01 both count as no valid date.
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
        // The type is chosen before the texts are set, because a choice such as Lifetime rewrites
        // the picker's date.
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
    // Refusals play no sound and write nothing.
    EXPECT_TRUE(fake.services.sounds.empty());
    EXPECT_EQ(fetch_license(state.database_path, 2)->app_name, "Editor") << "nothing written";
    EXPECT_EQ(fetch_license(state.database_path, 2)->version, "2.1");

    // A subscription with a real day passes the date check, and a licence never conflicts with itself.
    controls.set_text(ids::AppNameField, "Editor");
    controls.set_text(ids::AppVersionField, "2.1");
    user_choose(controls, ids::LicenseTypePopup, 0);
    serve(table);
    // The first day after the epoch is a valid date, and the licence's own name and version do not
    // count as a duplicate.
    controls.set_text(ids::ExpiryDatePicker, "1970-01-02");
    fake.messages.shown.clear();
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(fetch_license(state.database_path, 2)->expiry_date, "1970-01-02");
}

TEST_F(Editor, SaveWritesEveryColumn) {
    // With a comma as the decimal separator, the "5,5" below must be stored as 5.5.
    fake.facts.decimal = ","; // a locale that writes "5,5"
    insert({});
    build();
    QtControls& c = controls;
    c.set_text(ids::PublisherCombo, "Globex");
    c.set_text(ids::CategoryPopup, "Utilities");
    // The padding is trimmed before saving.
    c.set_text(ids::AppNameField, "  Spaced Out  ");
    c.set_text(ids::AppVersionField, "9");
    c.set_text(ids::LicenseOwnerField, "John");
    c.set_text(ids::LicenseKeyField, "NEW-KEY");
    // Notes past the 1024 counter still save whole.
    c.set_text(ids::NotesEditor, "one\ntwo " + std::string(1030, 'n'));
    c.set_text(ids::ExpiryDatePicker, "2027-12-31");
    c.set_text(ids::WebLinkField, "https://globex.example.com");
    c.set_text(ids::AppTypePopup, "Driver");
    c.set_text(ids::PriceField, "5,5");
    c.set_text(ids::CurrencyPopup, "CHF");
    c.set_text(ids::PlatformPopup, "Windows");
    c.set_text(ids::MinOSField, "11");
    c.set_text(ids::LicenseIntervalPopup, "Quarterly");
    c.set_text(ids::ArchitecturePopup, "Universal");
    c.set_checked(ids::CalendarCheck, false);
    // A selection made before saving shows that the list was rebuilt, since the rebuilt list has
    // none.
    c.select_item(ids::LicenseList, 0);
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(fake.services.sounds, (std::vector<Sound>{Sound::done}));
    // The entry shows the name, the version in parentheses and a mark for the attachment the row
    // still has.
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
    // Neither the type nor the attachment is touched, so both keep the row's values.
    expected.type = "Subscription";
    expected.expiry_date = "2027-12-31";
    expected.support_contact = "https://globex.example.com";
    expected.app_type = "Driver";
    expected.attachment_filename = "manual.pdf";
    expected.cost = 5.5; // the locale's decimal comma is read as one
    expected.currency_code = "CHF";
    expected.platform = "Windows";
    expected.os_version = "11";
    expected.license_interval = "Quarterly";
    expected.architecture = "Universal";
    expected.calendar_enabled = 0;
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
    // These lengths are beyond what typing allows; the load shows them whole and an unchanged save
    // writes them back.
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
    // The price keeps two decimals even with twelve integer digits.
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
    user_key(controls, window_ids::MainWindow, "End");
    user_type(controls, ids::AppVersionField, "9");
    EXPECT_EQ(controls.text(ids::AppVersionField), long_row.version);
}

// A note of any length loads in the time a short one takes: past the editor's ceiling it is shown
// in part and read-only, and a save of the other fields keeps it whole.
TEST_F(Editor, ALongNoteIsShownInPartAndKeptWhole) {
    Row long_notes;
    // 2 MiB (2u << 20 bytes) of notes plus a multibyte character at the end.
    long_notes.notes = std::string(2u << 20, 'n') + "\xC3\xA9";
    insert(long_notes);
    build();
    const std::string shown = controls.text(ids::NotesEditor);
    EXPECT_EQ(shown, shown_notes(long_notes.notes));
    // However long the stored note is, the shown text stays within 200 bytes of
    // longest_shown_notes.
    EXPECT_LT(shown.size(), longest_shown_notes + 200);
    EXPECT_TRUE(
        shown.ends_with(" more bytes of these notes are kept but not shown; edit them with tessaroll-cli]"));
    // The editor is disabled, so the partial text can never replace the stored note.
    EXPECT_FALSE(controls.enabled(ids::NotesEditor));

    controls.set_text(ids::PriceField, "7");
    click(ids::SaveChangesButton);
    EXPECT_TRUE(fake.messages.shown.empty());
    const auto stored = fetch_license(state.database_path, 1);
    ASSERT_TRUE(stored);
    // Using EXPECT_TRUE with == avoids printing two megabytes of text if the notes differ.
    EXPECT_TRUE(stored->notes == long_notes.notes);
    EXPECT_EQ(stored->cost, 7);

    // A cut never splits a character, and a short note stays editable as it was.
    const std::string accents = std::string(longest_shown_notes - 1, 'a') + "\xC3\xA9\xC3\xA9";
    EXPECT_TRUE(shown_notes(accents).starts_with(std::string(longest_shown_notes - 1, 'a') + "\n["));
    EXPECT_EQ(shown_notes("short"), "short");
}

TEST_F(Editor, AFailingUpdateIsReportedNotCelebrated) {
    insert({});
    build();
    // fill_valid_form chooses Lifetime, so any write that got through would change the stored
    // type.
    fill_valid_form();
    // The trigger aborts every update with its own message, which the error repeats after the
    // fixed prefix.
    sql("CREATE TRIGGER read_only BEFORE UPDATE ON licenses BEGIN SELECT RAISE(ABORT, 'the register is "
        "read-only'); END");
    controls.select_item(ids::LicenseList, 0);
    click(ids::SaveChangesButton);
    EXPECT_EQ(
        fake.messages.shown,
        (std::vector<ShownMessage>{
            {"Error!", "The license could not be saved: the register is read-only\n", IconKind::stop}}));
    EXPECT_TRUE(fake.services.sounds.empty());
    // A failed save skips the list rebuild, so the selection made above survives.
    EXPECT_EQ(controls.selected_index(ids::LicenseList), 0) << "no refresh as after a success";
    EXPECT_EQ(fetch_license(state.database_path, 1)->type, "Subscription");
}

// Points XDG_RUNTIME_DIR at the given folder for this object's life, then restores the old value
// or unsets the variable if there was none.
class ScopedRuntimeDir {
  public:
    explicit ScopedRuntimeDir(const std::string& folder) {
        // getenv's result may not outlive the setenv below, so the old value is copied first.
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
    // Empty when the variable was unset, so the destructor removes it instead of setting it to an
    // empty string.
    std::optional<std::string> saved_;
};

// Saving a ticked subscription writes License_ plus the app name plus .ics into XDG_RUNTIME_DIR
// and launches xdg-open on it; DTSTART is local midnight of the picker's day.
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
    EXPECT_EQ(fake.services.sounds, (std::vector<Sound>{Sound::done, Sound::done}));

    // Unticked: no file.
    std::filesystem::remove(path);
    controls.set_checked(ids::CalendarCheck, false);
    click(ids::SaveChangesButton);
    // Still two launches: the unticked save launched nothing and wrote no file.
    EXPECT_EQ(fake.services.launches.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LocalMidnight, CountsWallClockDays) {
    // Seconds are days since 1970-01-01 times 86400: 2025-01-31 is day 20119, giving 1738281600,
    // and the leap day 2024-02-29 is day 19782.
    EXPECT_EQ(local_midnight_seconds("2025-01-31"), 1738281600);
    EXPECT_EQ(local_midnight_seconds("1970-01-01"), 0);
    EXPECT_EQ(local_midnight_seconds("1969-12-31"), -86400);
    EXPECT_EQ(local_midnight_seconds("2024-02-29"), 1709164800);
    // Impossible days and months, a short form, trailing text, non-digits, year 0 and out-of-range
    // numbers all give nullopt.
    for (const char* bad : {"", "2025-02-30", "2025-13-01", "2025-1", "2025-01-31x", "abcd-01-01",
                            "-2147483648-01-01", "0-01-01", "2025--2147483648-01"})
        EXPECT_EQ(local_midnight_seconds(bad), std::nullopt) << bad;
}

// Only days strictly after 1970-01-01 are kept as they are; the epoch, earlier days, impossible
// days and empty text become no_expiry_date.
TEST(StoredExpiryDate, ADayAfterTheEpochOrNone) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-01-31", "2025-01-31"},   {"1970-01-02", "1970-01-02"},   {"2038-01-01", "2038-01-01"},
        {"1970-01-01", no_expiry_date}, {"1969-12-31", no_expiry_date}, {"2025-02-30", no_expiry_date},
        {"", no_expiry_date},
    };
    for (const auto& [day, stored] : cases)
        EXPECT_EQ(stored_expiry_date(day), stored) << day;
}

} // namespace
} // namespace tessaroll::testing
