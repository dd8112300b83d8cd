// The main window as built: every control's kind, place, text, state, and the initial content.

#include "ui/main_window.h"

#include "base/text.h"
#include "build_config.h"
#include "ui/editor_view.h"
#include "ui/reports/report_windows.h"
#include "ui_fixture.h"

#include <algorithm>

namespace tessaroll::testing {
namespace {

using K = ControlKind;

// Pins down the main window exactly as build_main_window leaves it: each Expected row gives one
// control's id, kind, position and size, initial text, visibility and enabled state, and the
// layout table lists them in the order the window holds them, so one walk checks both the values
// and the set and order of controls. Other tests cover the fixed item lists and field length
// limits, the currency taken from the fake's locale facts, the first licence being selected and
// loaded at start-up, the expired-licences window opened over the new window, and the Tab order.
// Rows are seeded with sql before the build wherever a test needs them.
struct Expected {
    int id;
    ControlKind kind;
    // Position and size compared with what geometry reports for the control.
    Rect rect;
    // nullptr skips the text comparison; the empty-state text is compared as a whole later in the
    // test.
    const char* text;
    bool visible;
    // Only the expiry date picker and the calendar check start disabled; every other control
    // starts enabled, whether shown or not.
    bool enabled;
};

// With an empty database: the editor hidden, the empty-state hint shown.
const Expected layout[] = {
    {ids::SearchField, K::search_field, {20, 20, 270, 26}, "", true, true},
    {ids::FilterByLabel, K::label, {22, 58, 200, 24}, "Filter by...", true, true},
    {ids::CategoryFilterPopup, K::popup, {20, 114, 200, 22}, "All", true, true},
    {ids::LicenseTypeFilterPopup, K::popup, {20, 114, 200, 22}, "All", false, true},
    {ids::AppTypeFilterPopup, K::popup, {20, 114, 200, 22}, "All", false, true},
    {ids::FilterSegments, K::segmented, {20, 76, 270, 22}, "Category", true, true},
    {ids::LicenseList, K::list, {20, 150, 270, 414}, "", true, true},
    {ids::DuplicateButton, K::push_button, {190, 574, 100, 30}, "Duplicate", true, true},
    {ids::DeleteLicenseButton, K::push_button, {230, 636, 60, 40}, "", true, true},
    {ids::AddLicenseButton, K::push_button, {20, 636, 180, 40}, "Add License (Ctrl+N)", true, true},
    {ids::ItemCountLabel, K::label, {20, 582, 170, 24}, "0 items found", true, true},
    {ids::EmptyStateText, K::label, {324, 60, 500, 200}, nullptr, true, true},
    {ids::UserGuideButton, K::push_button, {434, 190, 280, 32}, "Read the Tessaroll User Guide", true, true},
    {ids::EditorFrame, K::frame, {310, 20, 530, 660}, "", true, true},
    {ids::AppNameLabel, K::label, {20, 34, 100, 20}, "App Name", false, true},
    {ids::AppNameField, K::text_field, {130, 30, 360, 22}, "", false, true},
    {ids::PublisherLabel, K::label, {20, 64, 100, 20}, "Publisher", false, true},
    {ids::PublisherCombo, K::combo, {130, 60, 250, 22}, "", false, true},
    {ids::CategoryLabel, K::label, {20, 94, 100, 20}, "Category", false, true},
    {ids::CategoryPopup, K::popup, {128, 90, 180, 22}, "Business", false, true},
    {ids::AppVersionLabel, K::label, {20, 124, 100, 20}, "App Version", false, true},
    {ids::AppVersionField, K::text_field, {130, 120, 110, 22}, "", false, true},
    {ids::AppTypeLabel, K::label, {20, 154, 100, 20}, "App Type", false, true},
    {ids::AppTypePopup, K::popup, {128, 152, 160, 22}, "Desktop App", false, true},
    {ids::LicenseOwnerLabel, K::label, {20, 204, 100, 20}, "License Owner", false, true},
    {ids::LicenseOwnerField, K::text_field, {130, 200, 324, 22}, "", false, true},
    {ids::CopyOwnerButton, K::push_button, {460, 198, 40, 28}, "", false, true},
    {ids::LicenseKeyLabel, K::label, {20, 234, 100, 20}, "License Key", false, true},
    {ids::LicenseKeyField, K::masked_field, {130, 230, 324, 22}, "", false, true},
    {ids::CopyKeyButton, K::push_button, {460, 228, 40, 28}, "", false, true},
    {ids::LicenseTypeLabel, K::label, {20, 262, 100, 20}, "License Type", false, true},
    {ids::LicenseTypePopup, K::popup, {128, 260, 140, 22}, "Subscription", false, true},
    {ids::LicenseIntervalLabel, K::label, {284, 262, 100, 20}, "License Interval", false, true},
    {ids::LicenseIntervalPopup, K::popup, {390, 260, 110, 22}, "None", false, true},
    {ids::ExpirationLabel, K::label, {20, 294, 130, 20}, "Expiration", false, true},
    {ids::ExpiryDatePicker, K::date_picker, {450, 298, 120, 25}, "2038-01-01", false, false},
    {ids::CalendarCheck, K::check_box, {280, 290, 200, 20}, "Add expiration to Calendar", false, false},
    {ids::WebLinkLabel, K::label, {20, 344, 100, 20}, "Web/Store Link", false, true},
    {ids::WebLinkField, K::text_field, {130, 340, 324, 22}, "", false, true},
    {ids::OpenLinkButton, K::push_button, {460, 338, 40, 28}, "", false, true},
    {ids::PriceLabel, K::label, {20, 374, 90, 20}, "Price/Cost", false, true},
    {ids::PriceField, K::text_field, {130, 370, 90, 22}, "0.00", false, true},
    {ids::CurrencyLabel, K::label, {250, 372, 80, 20}, "Currency", false, true},
    {ids::CurrencyPopup, K::popup, {320, 370, 80, 24}, "USD", false, true},
    {ids::RenewalsButton, K::push_button, {410, 369, 90, 25}, "Renewals", false, true},
    {ids::PlatformLabel, K::label, {20, 404, 100, 20}, "App Platform", false, true},
    {ids::PlatformPopup, K::popup, {128, 402, 150, 22}, "macOS", false, true},
    {ids::ArchitectureLabel, K::label, {290, 404, 200, 20}, "Architecture", false, true},
    {ids::ArchitecturePopup, K::popup, {374, 404, 130, 22}, "Universal", false, true},
    {ids::MinOSLabel, K::label, {20, 434, 100, 20}, "Min OS Version", false, true},
    {ids::MinOSField, K::text_field, {130, 430, 140, 22}, "", false, true},
    {ids::NotesLabel, K::label, {20, 484, 100, 80}, "Notes\n(1024 chars)", false, true},
    {ids::NotesEditor, K::text_editor, {130, 472, 370, 70}, "", false, true},
    {ids::AttachmentLabel, K::label, {20, 560, 320, 20}, "No file attached", false, true},
    {ids::AttachButton, K::push_button, {20, 586, 80, 25}, "Attach", false, true},
    {ids::DetachButton, K::push_button, {110, 586, 80, 25}, "Detach", false, true},
    {ids::DownloadButton, K::push_button, {210, 586, 90, 25}, "Download", false, true},
    {ids::SaveChangesButton, K::push_button, {350, 620, 150, 36}, "Save Changes", false, true},
    {ids::ShortcutsHelpButton, K::push_button, {300, 622, 32, 32}, "?", false, true},
};

using MainWindow = UiTest;

TEST_F(MainWindow, EveryControlInOrderWithKindPlaceTextAndState) {
    ASSERT_TRUE(build_main_window(ui));
    // The title joins a fixed prefix with app_version from the build configuration, so the check
    // follows the built version.
    EXPECT_EQ(window_title(controls, window_ids::MainWindow), "Tessaroll v" + std::string(app_version));
    const Rect frame = window_frame(controls, window_ids::MainWindow);
    EXPECT_EQ(frame.width, 860);
    EXPECT_EQ(frame.height, 700);

    // order gathers the table's ids so the closing comparison with control_ids proves that the
    // window has no extra or missing controls and creates them in this order.
    std::vector<int> order;
    for (const Expected& e : layout) {
        order.push_back(e.id);
        // Tags each failing check with the control's id, as the table rows carry no names.
        SCOPED_TRACE("control " + std::to_string(e.id));
        EXPECT_EQ(kind(controls, e.id), e.kind);
        EXPECT_EQ(geometry(controls, e.id), e.rect);
        if (e.text) {
            EXPECT_EQ(controls.text(e.id), e.text);
        }
        EXPECT_EQ(controls.visible(e.id), e.visible);
        EXPECT_EQ(controls.enabled(e.id), e.enabled);
    }
    EXPECT_EQ(control_ids(controls, window_ids::MainWindow), order);
    // The hint text uses newline and carriage-return pairs as its line breaks and must match
    // character for character.
    EXPECT_EQ(
        controls.text(ids::EmptyStateText),
        "\n\rClick 'Add License (Ctrl+N)' to create a new license entry.\n\rAlternatively, you can import "
        "entries "
        "from a CSV file using the 'Import from a Pellon App Scan CSV' option under the File menu.\n");
    // The licence key field hides what it holds, as its masked_field kind in the table suggests.
    EXPECT_TRUE(controls.masked(ids::LicenseKeyField));
    EXPECT_EQ(editor_control_ids().size(), 45u); // the 44 controls of the frame and the date picker
}

TEST_F(MainWindow, FixedListsAndLimits) {
    ASSERT_TRUE(build_main_window(ui));
    const auto publishers = items(ids::PublisherCombo);
    ASSERT_EQ(publishers.size(), 42u);
    EXPECT_EQ(publishers[5], "Capture One");
    EXPECT_EQ(publishers[7], "Cocoatech");
    EXPECT_EQ(publishers[41], "Wondershare");
    // Each entry checked must sort strictly between its two neighbours under ascii_lower; indexes
    // 6 to 32 keep both neighbours, 5 to 33, inside the 42 publishers.
    for (std::size_t chosen : {6u, 18u, 20u, 32u}) { // our own entries keep the alphabetical order
        EXPECT_LT(ascii_lower(publishers[chosen - 1]), ascii_lower(publishers[chosen])) << publishers[chosen];
        EXPECT_LT(ascii_lower(publishers[chosen]), ascii_lower(publishers[chosen + 1])) << publishers[chosen];
    }
    EXPECT_EQ(items(ids::CategoryPopup).size(), 21u);
    EXPECT_EQ(items(ids::CategoryPopup).back(), "Sports");
    // The segment order is the one the filter tests rely on: index 0 is Category, 1 License and 2
    // App Type.
    EXPECT_EQ(items(ids::FilterSegments), (std::vector<std::string>{"Category", "License", "App Type"}));
    EXPECT_EQ(items(ids::CurrencyPopup), (std::vector<std::string>{"USD", "EUR", "GBP", "CAD", "AUD", "JPY",
                                                                   "KRW", "NIS", "SAR", "CHF", "MXN"}));
    EXPECT_EQ(items(ids::LicenseIntervalPopup),
              (std::vector<std::string>{"None", "Monthly", "Quarterly", "Annually", "Other"}));

    // The limit is the largest number of characters each editor field accepts.
    const std::pair<int, int> limits[] = {{ids::AppNameField, 128},      {ids::AppVersionField, 12},
                                          {ids::LicenseOwnerField, 100}, {ids::LicenseKeyField, 512},
                                          {ids::WebLinkField, 1024},     {ids::PriceField, 12},
                                          {ids::MinOSField, 12}};
    for (const auto& [id, limit] : limits)
        EXPECT_EQ(max_length(controls, id), limit) << id;

    // The editor starts hidden on an empty database and is shown before typing; 129 characters are
    // sent and the field keeps 128, so the extra one is cut off rather than the input refused.
    show_editor(ui, true);
    user_type(controls, ids::AppNameField, std::string(129, 'a'));
    EXPECT_EQ(controls.text(ids::AppNameField).size(), 128u);

    // These list-side and attachment labels use 12-point text, while editor labels such as the app
    // name label use a different size.
    for (int id : {ids::FilterByLabel, ids::CategoryFilterPopup, ids::LicenseTypeFilterPopup,
                   ids::AppTypeFilterPopup, ids::ItemCountLabel, ids::AttachmentLabel})
        EXPECT_EQ(font_point_size(controls, id), 12) << id;
    EXPECT_NE(font_point_size(controls, ids::AppNameLabel), 12);
}

TEST_F(MainWindow, CurrencyFollowsTheLocaleWhenItIsOffered) {
    struct Case {
        const char* code;
        const char* shown;
    };
    // EUR and CAD are among the currency items and are shown as given; SEK is not offered and the
    // empty code matches nothing, so both fall back to USD, the first item.
    for (const Case& c : {Case{"EUR", "EUR"}, Case{"CAD", "CAD"}, Case{"SEK", "USD"}, Case{"", "USD"}}) {
        fake.facts.currency = c.code;
        // The window is built inside the loop so each build reads the currency fact just set.
        ASSERT_TRUE(build_main_window(ui));
        EXPECT_EQ(controls.text(ids::CurrencyPopup), c.shown) << c.code;
        // Closing the window between cases makes each case build a fresh one.
        controls.close_window(window_ids::MainWindow);
    }
}

TEST_F(MainWindow, FirstLicenceIsSelectedAndShown) {
    sql("INSERT INTO licenses (app_name, version) VALUES ('Zebra', '1'), ('Alpha', '2')");
    ASSERT_TRUE(build_main_window(ui));

    // Both inserted rows are listed and the row at position 0 is selected, current and loaded
    // once, without any other load.
    ASSERT_EQ(state.record_ids.size(), 2u);
    EXPECT_EQ(controls.selected_index(ids::LicenseList), 0);
    EXPECT_EQ(state.current_record_id, state.record_ids[0]);
    EXPECT_EQ(loaded, std::vector<std::int64_t>{state.record_ids[0]});
    // Neither row has an expiry date, so no expired-licences window opens and no report is
    // requested.
    EXPECT_FALSE(controls.window_open(window_ids::ExpiredLicensesWindow));
    EXPECT_FALSE(state.expired_report_requested);
    EXPECT_TRUE(controls.visible(ids::AppNameField));
    EXPECT_TRUE(controls.visible(ids::ExpiryDatePicker));
    EXPECT_FALSE(controls.visible(ids::EmptyStateText));
    EXPECT_FALSE(controls.visible(ids::UserGuideButton));
    EXPECT_TRUE(controls.enabled(ids::DeleteLicenseButton));
    EXPECT_TRUE(controls.enabled(ids::DuplicateButton));
    EXPECT_TRUE(has_focus(controls, ids::LicenseList));
    EXPECT_EQ(controls.text(ids::ItemCountLabel), "2 items found");
    // The fake counts how often the window was brought to the front; start-up does it once.
    EXPECT_EQ(fake.services.brought_to_front, 1);
}

// At start-up the expired licences are listed over the new main window, silently when there are none.
TEST_F(MainWindow, ExpiredLicencesAreListedOverTheNewWindow) {
    // One row expired long ago and the other only in the future, so exactly one row qualifies as
    // expired.
    sql("INSERT INTO licenses (app_name, version, expiry_date) VALUES ('Zebra', '1', '2001-02-03'), "
        "('Alpha', '2', '2038-01-01')");
    ASSERT_TRUE(build_main_window(ui));

    ASSERT_TRUE(controls.window_open(window_ids::ExpiredLicensesWindow));
    // Each item holds the name with its version in brackets, a second line that reads Unknown for
    // this row, and the expiry date.
    EXPECT_EQ(items(ids::ExpiredList), std::vector<std::string>{"Zebra (1)\nUnknown\n2001-02-03"});
    EXPECT_EQ(items(ids::LicenseList).size(), 2u);
    // Opening the report loads nothing more: only the first row reached the editor.
    EXPECT_EQ(loaded, std::vector<std::int64_t>{state.record_ids[0]});
    EXPECT_FALSE(state.expired_report_requested);
    // The report shows no message box and sets no request flag, so start-up stays silent apart
    // from the window.
    EXPECT_TRUE(fake.messages.shown.empty());
    controls.close_window(window_ids::ExpiredLicensesWindow);
}

TEST_F(MainWindow, TabGoesDownTheLeftColumnThenThroughTheEditorRowByRow) {
    sql("INSERT INTO licenses (app_name) VALUES ('Zebra')");
    ASSERT_TRUE(build_main_window(ui));
    // Disabling the detach and download buttons and enabling the two controls that start disabled
    // lets the walk show that disabled controls are passed over and enabled ones are stops.
    controls.set_enabled(ids::DetachButton, false);
    controls.set_enabled(ids::DownloadButton, false);
    controls.set_enabled(ids::ExpiryDatePicker, true);
    controls.set_enabled(ids::CalendarCheck, true);
    Event ignored;
    // One queued event is taken off and dropped before the walk starts.
    poll_event(controls, ignored);
    const std::vector<int> all = control_ids(controls, window_ids::MainWindow);
    // Scans the window's controls in order and returns the first id other than EditorFrame that
    // has focus, or -1 when none does.
    const auto focused = [&] {
        for (int id : all) {
            if (id != ids::EditorFrame && has_focus(controls, id))
                return id;
        }
        return -1;
    };
    std::vector<int> order{focused()};
    // The walk ends when focus comes back to the list after at least one move, or after 40 Tabs,
    // so a cycle that never returns still stops; a Tab that leaves focus in place adds no entry.
    for (int step = 0; step < 40 && (order.size() == 1 || order.back() != ids::LicenseList); ++step) {
        user_key(controls, window_ids::MainWindow, "Tab");
        if (focused() != order.back())
            order.push_back(focused());
    }
    // The list side comes first, then the editor row by row with help before Save, then the
    // search, segments and category pop-up; the hidden licence-type and app-type pop-ups are not
    // stops.
    EXPECT_EQ(order,
              (std::vector<int>{ids::LicenseList,         ids::DuplicateButton,     ids::AddLicenseButton,
                                ids::DeleteLicenseButton, ids::AppNameField,        ids::PublisherCombo,
                                ids::CategoryPopup,       ids::AppVersionField,     ids::AppTypePopup,
                                ids::LicenseOwnerField,   ids::CopyOwnerButton,     ids::LicenseKeyField,
                                ids::CopyKeyButton,       ids::LicenseTypePopup,    ids::LicenseIntervalPopup,
                                ids::ExpiryDatePicker,    ids::CalendarCheck,       ids::WebLinkField,
                                ids::OpenLinkButton,      ids::PriceField,          ids::CurrencyPopup,
                                ids::RenewalsButton,      ids::PlatformPopup,       ids::ArchitecturePopup,
                                ids::MinOSField,          ids::NotesEditor,         ids::AttachButton,
                                ids::ShortcutsHelpButton, ids::SaveChangesButton,   ids::SearchField,
                                ids::FilterSegments,      ids::CategoryFilterPopup, ids::LicenseList}));
}

} // namespace
} // namespace tessaroll::testing
