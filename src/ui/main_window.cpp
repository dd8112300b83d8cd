/*
 * Opens the main window and builds its shortcuts, the left column with search, filters and the
 * licence list, the empty-state hint, and the editor frame. It then fills the list and makes the
 * first licence current. build_main_window runs these steps in order: the list and the editor
 * controls must exist before show_license_rows fills them and show_editor toggles them. Small
 * helpers each fill a ControlSpec for one kind of control, and EditorAdd puts each editor control
 * into EditorFrame. The publisher, category and currency entries are fixed lists held in function
 * statics and shared with other code through the header.
 */
#include "ui/main_window.h"

#include "base/translation.h"
#include "build_config.h"
#include "platform/key_names.h"
#include "ui/editor_form.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window_ids.h"
#include "ui/reports/expired_window.h"

#include <algorithm>

namespace tessaroll {

namespace {

// Two paragraphs, each after a line feed and a carriage return.
std::string empty_state_text() {
    // TRANSLATORS: %1 is the key that adds a licence, such as Ctrl+N, as the button shows it.
    const std::string click_add = tr("Click 'Add License (%1)' to create a new license entry.");
    // Each paragraph is preceded by "\n\r", and the text ends with a plain "\n". The key shown
    // comes from key_chord_text(keys::Add), as the Add button's label does, so the two always name
    // the same chord.
    return std::string("\n\r") + fill(click_add, {key_chord_text(keys::Add)}) + "\n\r" +
           tr("Alternatively, you can import entries from a CSV file using the 'Import from a Pellon App "
              "Scan "
              "CSV' option under the File menu.") +
           "\n";
}

// A key chord and the command that build_main_window registers for it on the main window.
struct Shortcut {
    KeyChord key;
    int command;
};

// Every entry is added as a window shortcut in build_main_window; to add a shortcut, add a row
// here with its chord and command.
constexpr Shortcut window_shortcuts[] = {
    {keys::Add, commands::AddKey},
    {keys::Delete, commands::DeleteKey},
    {keys::Duplicate, commands::DuplicateKey},
    {keys::UserGuide, commands::UserGuideKey},
    {keys::Analytics, commands::AnalyticsKey},
    {keys::ToggleKeyVisibility, commands::ToggleKeyVisibilityKey},
    {keys::Expired, commands::ExpiredKey},
    {keys::JumpFirst, commands::JumpFirstKey},
    {keys::JumpLast, commands::JumpLastKey},
};

// Designated initialisers leave every field that is not named at its ControlSpec default.
ControlSpec label(int id, Rect rect, std::string text) {
    return {.kind = ControlKind::label, .id = id, .rect = rect, .text = std::move(text)};
}

// Fields and pop-ups are named by the label beside them.
ControlSpec field(int id, Rect rect, int max_length, int label, std::string text = {}) {
    return {.kind = ControlKind::text_field,
            .id = id,
            .rect = rect,
            .text = std::move(text),
            .max_length = max_length,
            .label = label};
}

// LABEL 0 names no label; the filter pop-ups use this and are named through .name instead.
ControlSpec popup(int id, Rect rect, std::vector<std::string> items, int label) {
    return {.kind = ControlKind::popup, .id = id, .rect = rect, .items = std::move(items), .label = label};
}

ControlSpec button(int id, Rect rect, std::string text, std::string icon) {
    return {.kind = ControlKind::push_button,
            .id = id,
            .rect = rect,
            .text = std::move(text),
            .icon = std::move(icon)};
}

// A button that shows only its image: NAME is what screen readers say and its tooltip.
ControlSpec image_button(int id, Rect rect, std::string icon, std::string name) {
    // No text is set, so NAME is all that describes the button.
    return {.kind = ControlKind::push_button,
            .id = id,
            .rect = rect,
            .icon = std::move(icon),
            .image_only = true,
            .name = std::move(name)};
}

ControlSpec small_button(int id, Rect rect, std::string text) {
    // A push button without an icon, marked small.
    ControlSpec def = button(id, rect, std::move(text), {});
    def.small = true;
    return def;
}

void build_left_column(UiContext& ui) {
    Controls& c = ui.controls;
    const int w = window_ids::MainWindow;
    c.create(w, {.kind = ControlKind::search_field,
                 .id = ids::SearchField,
                 .rect = {20, 20, 270, 26},
                 .name = tr("Search")});
    // Every change to the search text refreshes the list with the filters as shown.
    c.set_action(ids::SearchField, [&ui] { search_field_changed(ui); });

    ControlSpec filter_by = label(ids::FilterByLabel, {22, 58, 200, 24}, tr("Filter by..."));
    filter_by.ui_font = true;
    c.create(w, filter_by);
    // The names are translated once here; the pairs hold only the pointers that tr returns.
    const std::pair<int, const char*> filter_popups[] = {{ids::CategoryFilterPopup, tr("Category Filter")},
                                                         {ids::LicenseTypeFilterPopup, tr("License Filter")},
                                                         {ids::AppTypeFilterPopup, tr("App Type Filter")}};
    for (const auto& [id, name] : filter_popups) {
        // All three pop-ups share one rectangle. Only the category one is visible at first,
        // matching the first segment, and filter_segment_changed switches which one shows.
        ControlSpec def = popup(id, {20, 114, 200, 22}, {}, 0);
        def.name = name;
        def.ui_font = true;
        def.visible = id == ids::CategoryFilterPopup;
        c.create(w, def);
    }
    // TRANSLATORS: the three segments after "Filter by...": what the list is filtered by; short.
    const char* const segments[] = {tr("Category"), tr("License"), tr("App Type")};
    // The segment order must match filter_popups in license_list.cpp, because the selected index
    // picks the pop-up.
    c.create(w, {.kind = ControlKind::segmented,
                 .id = ids::FilterSegments,
                 .rect = {20, 76, 270, 22},
                 .items = {segments[0], segments[1], segments[2]},
                 .label = ids::FilterByLabel});
    c.set_action(ids::FilterSegments, [&ui] { filter_segment_changed(ui); });

    c.create(w, {.kind = ControlKind::list,
                 .id = ids::LicenseList,
                 .rect = {20, 150, 270, 414},
                 .row_height = 26,
                 .alternating_rows = true,
                 .name = tr("Licenses")});
    // TRANSLATORS: a small button that copies the selected licence into a new one.
    ControlSpec duplicate = button(ids::DuplicateButton, {190, 574, 100, 30}, tr("Duplicate"), "edit-copy");
    duplicate.small = true;
    c.create(w, duplicate);
    c.create(w,
             image_button(ids::DeleteLicenseButton, {230, 636, 60, 40}, "edit-delete", tr("Delete License")));
    // TRANSLATORS: a button; %1 is its key, such as Ctrl+N.
    const std::string add_text = fill(tr("Add License (%1)"), {key_chord_text(keys::Add)});
    c.create(w, button(ids::AddLicenseButton, {20, 636, 180, 40}, add_text, "list-add"));
    // Empty until show_license_rows writes the count into it.
    ControlSpec count = label(ids::ItemCountLabel, {20, 582, 170, 24}, {});
    count.ui_font = true;
    count.alignment = Alignment::center;
    c.create(w, count);
}

void build_empty_state(UiContext& ui) {
    // Hidden at creation; show_editor decides when the hint shows.
    ControlSpec text = label(ids::EmptyStateText, {324, 60, 500, 200}, empty_state_text());
    text.alignment = Alignment::center;
    text.bordered = true;
    text.visible = false;
    ui.controls.create(window_ids::MainWindow, text);
    // Its rectangle lies inside the hint's (x 324 to 824, y 60 to 260), and show_editor toggles
    // both together.
    ControlSpec guide =
        button(ids::UserGuideButton, {434, 190, 280, 32}, tr("Read the Tessaroll User Guide"), {});
    guide.visible = false;
    ui.controls.create(window_ids::MainWindow, guide);
}

// A locale code found in currency_entries is kept; any other code gives "USD". For example, "EUR"
// stays "EUR", while a code not in the list becomes "USD".
std::string locale_currency_or_usd(const Facts& facts) {
    const std::string code = facts.currency_code();
    const auto& entries = currency_entries();
    return std::find(entries.begin(), entries.end(), code) != entries.end() ? code : "USD";
}

// Places a control in the editor's frame.
struct EditorAdd {
    Controls& c;
    void operator()(const ControlSpec& def) const {
        // Every control added this way goes into EditorFrame, so the frame must be created first,
        // as build_editor does.
        c.create(window_ids::MainWindow, def, {.container = ids::EditorFrame});
    }
};

// App name down to app type.
void build_editor_identity(const EditorAdd& add) {
    add(label(ids::AppNameLabel, {20, 34, 100, 20}, tr("App Name")));
    add(field(ids::AppNameField, {130, 30, 360, 22}, 128, ids::AppNameLabel));
    add(label(ids::PublisherLabel, {20, 64, 100, 20}, tr("Publisher")));
    // The publisher suggestions are offered as the combo's items; they are not marked for
    // translation.
    add({.kind = ControlKind::combo,
         .id = ids::PublisherCombo,
         .rect = {130, 60, 250, 22},
         .items = publisher_suggestions(),
         .label = ids::PublisherLabel});
    add(label(ids::CategoryLabel, {20, 94, 100, 20}, tr("Category")));
    // The entries are the stored English values marked with N_. Code that reads or sets this
    // pop-up by text works with these values.
    add(popup(ids::CategoryPopup, {128, 90, 180, 22}, category_entries(), ids::CategoryLabel));
    add(label(ids::AppVersionLabel, {20, 124, 100, 20}, tr("App Version")));
    add(field(ids::AppVersionField, {130, 120, 110, 22}, 12, ids::AppVersionLabel));
    add(label(ids::AppTypeLabel, {20, 154, 100, 20}, tr("App Type")));
    add(popup(ids::AppTypePopup, {128, 152, 160, 22},
              {N_("Desktop App"), N_("Menu Bar App"), N_("Background App"), N_("Extension"), N_("Driver"),
               N_("Font"), N_("Stock Art"), N_("Other")},
              ids::AppTypeLabel));
}

// Owner, key, type and interval, and the expiry date with its calendar box.
void build_editor_license(UiContext& ui, const EditorAdd& add) {
    add(label(ids::LicenseOwnerLabel, {20, 204, 100, 20}, tr("License Owner")));
    add(field(ids::LicenseOwnerField, {130, 200, 324, 22}, 100, ids::LicenseOwnerLabel));
    add(image_button(ids::CopyOwnerButton, {460, 198, 40, 28}, "edit-copy", tr("Copy License Owner")));
    add(label(ids::LicenseKeyLabel, {20, 234, 100, 20}, tr("License Key")));
    // A masked field with room for 512 characters; toggle_key_visibility switches it to plain
    // text.
    add({.kind = ControlKind::masked_field,
         .id = ids::LicenseKeyField,
         .rect = {130, 230, 324, 22},
         .max_length = 512,
         .label = ids::LicenseKeyLabel});
    add(image_button(ids::CopyKeyButton, {460, 228, 40, 28}, "edit-copy", tr("Copy License Key")));
    add(label(ids::LicenseTypeLabel, {20, 262, 100, 20}, tr("License Type")));
    add(popup(ids::LicenseTypePopup, {128, 260, 140, 22},
              {N_("Subscription"), N_("Single version"), N_("Lifetime"), N_("Educational"),
               N_("Site/Enterprise"), N_("GPL"), N_("MIT"), N_("Other")},
              ids::LicenseTypeLabel));
    add(label(ids::LicenseIntervalLabel, {284, 262, 100, 20}, tr("License Interval")));
    add(popup(ids::LicenseIntervalPopup, {390, 260, 110, 22},
              {N_("None"), N_("Monthly"), N_("Quarterly"), N_("Annually"), N_("Other")},
              ids::LicenseIntervalLabel));
    add(label(ids::ExpirationLabel, {20, 294, 130, 20}, tr("Expiration")));
    // Created straight in the main window rather than through ADD, so it sits outside EditorFrame.
    // It starts disabled, and while it is disabled read_editor_values records no expiry.
    ui.controls.create(window_ids::MainWindow, {.kind = ControlKind::date_picker,
                                                .id = ids::ExpiryDatePicker,
                                                .rect = {450, 298, 120, 25},
                                                .text = "2038-01-01",
                                                .enabled = false,
                                                .label = ids::ExpirationLabel});
    // Starts disabled; apply_license_type_rules turns it on or off with the chosen licence type.
    add({.kind = ControlKind::check_box,
         .id = ids::CalendarCheck,
         .rect = {280, 290, 200, 20},
         .text = tr("Add expiration to Calendar"),
         .enabled = false});
}

// Web link, price and currency, platform, architecture and minimum OS.
void build_editor_purchase(UiContext& ui, const EditorAdd& add) {
    add(label(ids::WebLinkLabel, {20, 344, 100, 20}, tr("Web/Store Link")));
    add(field(ids::WebLinkField, {130, 340, 324, 22}, 1024, ids::WebLinkLabel));
    add(image_button(ids::OpenLinkButton, {460, 338, 40, 28}, "insert-link", tr("Open Web/Store Link")));
    add(label(ids::PriceLabel, {20, 374, 90, 20}, tr("Price/Cost")));
    add(field(ids::PriceField, {130, 370, 90, 22}, 12, ids::PriceLabel, "0.00"));
    add(label(ids::CurrencyLabel, {250, 372, 80, 20}, tr("Currency")));
    add(popup(ids::CurrencyPopup, {320, 370, 80, 24}, currency_entries(), ids::CurrencyLabel));
    // Set after the pop-up exists, so a new editor starts with the locale's currency, or with USD
    // when that currency is not listed.
    ui.controls.set_text(ids::CurrencyPopup, locale_currency_or_usd(ui.platform.facts));
    // TRANSLATORS: a small button that shows the licence's renewal history.
    add(small_button(ids::RenewalsButton, {410, 369, 90, 25}, tr("Renewals")));
    add(label(ids::PlatformLabel, {20, 404, 100, 20}, tr("App Platform")));
    add(popup(
        ids::PlatformPopup, {128, 402, 150, 22},
        {N_("macOS"), N_("Windows"), N_("Online"), N_("Linux"), N_("Cross-Platform"), N_("Other"), N_("N/A")},
        ids::PlatformLabel));
    add(label(ids::ArchitectureLabel, {290, 404, 200, 20}, tr("Architecture")));
    add(popup(ids::ArchitecturePopup, {374, 404, 130, 22},
              {N_("Universal"), N_("Apple Silicon"), N_("ARM"), N_("ARM64"), N_("Intel x64"), N_("Intel x32"),
               N_("Other")},
              ids::ArchitectureLabel));
    add(label(ids::MinOSLabel, {20, 434, 100, 20}, tr("Min OS Version")));
    add(field(ids::MinOSField, {130, 430, 140, 22}, 12, ids::MinOSLabel));
}

// Notes, the attachment and its buttons, Save Changes and the shortcuts button.
void build_editor_notes_and_buttons(UiContext& ui, const EditorAdd& add) {
    // With empty notes the label shows the whole allowance, "Notes\n(1024 chars)";
    // update_notes_counter rewrites it as the user types.
    add(label(ids::NotesLabel, {20, 484, 100, 80}, notes_label_text("")));
    add({.kind = ControlKind::text_editor,
         .id = ids::NotesEditor,
         .rect = {130, 472, 370, 70},
         .label = ids::NotesLabel});
    ControlSpec attachment = label(ids::AttachmentLabel, {20, 560, 320, 20}, tr("No file attached"));
    attachment.ui_font = true;
    add(attachment);
    // TRANSLATORS: a small button that attaches a file to the licence.
    add(small_button(ids::AttachButton, {20, 586, 80, 25}, tr("Attach")));
    // TRANSLATORS: a small button that removes the attached file from the licence.
    add(small_button(ids::DetachButton, {110, 586, 80, 25}, tr("Detach")));
    // TRANSLATORS: a small button that saves the attached file to a place the user picks.
    add(small_button(ids::DownloadButton, {210, 586, 90, 25}, tr("Download")));
    add(button(ids::SaveChangesButton, {350, 620, 150, 36}, tr("Save Changes"), "dialog-ok"));
    ControlSpec help = button(ids::ShortcutsHelpButton, {300, 622, 32, 32}, "?", {});
    help.name = tr("Keyboard Shortcuts");
    help.circular = true;
    // Drawn small when the OS major version is 17 or higher.
    help.small = ui.state.os_major_version >= 17;
    add(help);
}

void build_editor(UiContext& ui) {
    // The frame must exist before any EditorAdd call, since those controls name it as their
    // container.
    ui.controls.create(window_ids::MainWindow, {.kind = ControlKind::frame,
                                                .id = ids::EditorFrame,
                                                .rect = {310, 20, 530, 660},
                                                .name = tr("License Details"),
                                                .content_offset = editor_frame_content_offset});
    // Holds a reference to ui.controls and is used only while the editor is being built.
    const EditorAdd add{ui.controls};
    build_editor_identity(add);
    build_editor_license(ui, add);
    build_editor_purchase(ui, add);
    build_editor_notes_and_buttons(ui, add);
}

} // namespace

const std::vector<std::string>& publisher_suggestions() {
    static const std::vector<std::string> entries = {
        "Adobe",
        "Autodesk",
        "Bare Bones",
        "BeLight Software",
        "C-Command",
        "Capture One",
        "Cleverfiles",
        "Cocoatech",
        "Corel",
        "DEVONtechnologies",
        "econ",
        "Ergonis",
        "Flexibits",
        "Flying Meat",
        "HairerSoft",
        "HitPaw",
        "IconFactory",
        "Koingo Software",
        "Lemke Software",
        "Macitbetter",
        "MacPaw",
        "Maxon",
        "Microsoft",
        "Micromat",
        "Native Instruments",
        "Nektony",
        "Nisus",
        "Objective Development",
        "Omni Group",
        "Panic",
        "Parallels",
        "Plasm Software",
        "Readdle",
        "Red Sweater",
        "Redlers",
        "Rogue Amoeba",
        "Running with Crayons",
        "Serif",
        "Stairways Software",
        "TechSmith",
        "Topaz Labs",
        "Wondershare",
    };
    return entries;
}

// The stored values: the pop-up shows each in the user's language.
const std::vector<std::string>& category_entries() {
    // N_ marks each name for translation without translating it, so the stored value stays in
    // English.
    static const std::vector<std::string> entries = {
        N_("Business"),      N_("Developer Tools"),   N_("Education"),
        N_("Entertainment"), N_("Finance"),           N_("Food & Drink"),
        N_("Games"),         N_("Graphics & Design"), N_("Health & Fitness"),
        N_("Lifestyle"),     N_("Medical"),           N_("Music"),
        N_("News"),          N_("Photo & Video"),     N_("Productivity"),
        N_("Reference"),     N_("Shopping"),          N_("Social Networking"),
        N_("Travel"),        N_("Utilities"),         N_("Sports"),
    };
    return entries;
}

const std::vector<std::string>& currency_entries() {
    // The codes are stored and shown as they are, without translation.
    static const std::vector<std::string> entries = {"USD", "EUR", "GBP", "CAD", "AUD", "JPY",
                                                     "KRW", "NIS", "SAR", "CHF", "MXN"};
    return entries;
}

bool build_main_window(UiContext& ui) {
    Controls& c = ui.controls;
    // Runs before the window opens, so the new window appears in front.
    ui.platform.services.bring_to_front();
    // If the window cannot be opened, nothing else is built and the caller gets false.
    if (!c.open_window({.id = window_ids::MainWindow,
                        .width = main_window_width,
                        .height = main_window_height,
                        // TRANSLATORS: the main window's title; %1 is the version, such as 2.1.0.
                        .title = fill(tr("Tessaroll v%1"), {app_version}),
                        .transparent_title = true}))
        return false;
    for (const Shortcut& shortcut : window_shortcuts)
        c.add_window_shortcut(window_ids::MainWindow, shortcut.key, shortcut.command);

    build_left_column(ui);
    build_empty_state(ui);
    build_editor(ui);

    // Start-up has told already why a register cannot be read.
    const ListQuery everything;
    // show_license_rows is called directly rather than refresh_license_list, so no second box
    // about an unreadable register appears.
    show_license_rows(ui, everything, search_list_query(ui, everything).value());
    // The editor stays hidden and the hint follows the state until a first licence is made current
    // below.
    show_editor(ui, false);
    // The expired-licence report runs before any licence is selected.
    show_expired_licenses(ui);
    // Makes row 0 current with the same steps select_list_row takes for a click, then gives the
    // list keyboard focus. An empty register leaves the editor hidden and the hint showing.
    if (!ui.state.record_ids.empty()) {
        c.select_item(ids::LicenseList, 0);
        ui.state.current_record_id = ui.state.record_ids.front();
        if (ui.load_license_form)
            ui.load_license_form(ui.state.current_record_id);
        show_editor(ui, true);
        c.set_enabled(ids::DeleteLicenseButton, true);
        c.set_enabled(ids::DuplicateButton, true);
        c.set_focus(ids::LicenseList);
    }
    return true;
}

} // namespace tessaroll
