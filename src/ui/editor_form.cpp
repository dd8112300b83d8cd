#include "ui/editor_form.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/text.h"
#include "base/translation.h"
#include "store/records.h"
#include "store/sql_text.h"
#include "ui/main_window_ids.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string_view>

namespace tessaroll {

namespace {

// clang-format off
constexpr std::string_view web_link_pattern = R"(https?:\/\/(www\.)?[-a-zA-Z0-9@:%._\+~#=]{1,256}\.[a-zA-Z0-9()]{1,6}\b([-a-zA-Z0-9()@:%_\+.~#?&amp;//=]*))";
// clang-format on

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

const pcre2_code* web_link_code() {
    static const Code code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(web_link_pattern.data()),
                                  web_link_pattern.size(), PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error,
                                  &offset, nullptr));
    }();
    return code.get();
}

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            ++units; // a lead byte or ASCII starts a character
        if (byte >= 0xF0)
            ++units; // outside the basic plane: a surrogate pair
    }
    return units;
}

// An extra entry left by the previous licence goes before the next one is shown.
void drop_extra_entries(Controls& c, std::vector<int>& popups_with_extra_entry) {
    for (const int popup : popups_with_extra_entry) {
        std::vector<std::string> own;
        for (int i = 0; i + 1 < c.item_count(popup); ++i)
            own.push_back(c.item_text(popup, i));
        c.clear_items(popup);
        for (const std::string& entry : own)
            c.add_item(popup, entry);
    }
    popups_with_extra_entry.clear();
}

// The entry with the stored text, else one equal ignoring case, else the text itself as an extra
// entry, so that a save writes back what was stored.
void show_stored_entry(Controls& c, std::vector<int>& popups_with_extra_entry, int popup,
                       const std::string& text) {
    const int count = c.item_count(popup);
    for (int i = 0; i < count; ++i) {
        if (c.item_text(popup, i) == text) {
            c.select_item(popup, i);
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (ascii_equal_ignoring_case(c.item_text(popup, i), text)) {
            c.select_item(popup, i);
            return;
        }
    }
    c.add_item(popup, text);
    c.select_item(popup, count);
    popups_with_extra_entry.push_back(popup);
}

std::string price_text(double cost) {
    if (cost == 0)
        return "0.00";
    std::array<char, 400> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), cost, std::chars_format::fixed, 2);
    return std::string(text.data(), result.ptr);
}

bool is_subscription(const std::string& type) {
    return ascii_equal_ignoring_case(type, "subscription");
}

// The picker and the interval pop-up as the type would set them, leaving the date and interval alone.
void enable_for_type(Controls& c, const std::string& type) {
    const bool with_interval = type == "Subscription" || type == "Site/Enterprise";
    c.set_enabled(ids::ExpiryDatePicker, type_takes_expiry_date(type));
    c.set_enabled(ids::LicenseIntervalPopup, with_interval);
}

void show_attachment(Controls& c, const std::string& file_name) {
    const bool attached = !file_name.empty();
    c.set_text(ids::AttachmentLabel,
               // TRANSLATORS: %1 is the attached file's name.
               attached ? fill(tr("📎 Attachment: %1"), {file_name}) : tr("No file attached"));
    c.set_enabled(ids::AttachButton, !attached);
    c.set_enabled(ids::DetachButton, attached);
    c.set_enabled(ids::DownloadButton, attached);
}

} // namespace

std::string shown_notes(const std::string& notes) {
    if (notes.size() <= longest_shown_notes)
        return notes;
    std::size_t cut = longest_shown_notes;
    // Never inside a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(notes[cut]) & 0xC0) == 0x80)
        --cut;
    const std::size_t hidden = notes.size() - cut;
    return notes.substr(0, cut) + "\n" +
           fill(trn("[%1 more bytes of these notes are kept but not shown; edit them with tessaroll-cli]",
                    "[%1 more bytes of these notes are kept but not shown; edit them with tessaroll-cli]",
                    hidden),
                {std::to_string(hidden)});
}

void show_license_record(Controls& c, const Facts& facts, std::vector<int>& popups_with_extra_entry,
                         const LicenseRecord& record) {
    const auto show_entry = [&](int popup, const std::string& text) {
        show_stored_entry(c, popups_with_extra_entry, popup, text);
    };
    drop_extra_entries(c, popups_with_extra_entry);
    // Another licence's history must not stay open over this one.
    if (c.exists(ids::RenewalsPopover))
        c.set_visible(ids::RenewalsPopover, false);

    c.set_text(ids::PublisherCombo, record.vendor);
    show_entry(ids::CategoryPopup, record.category);
    c.set_text(ids::AppNameField, record.app_name);
    c.set_text(ids::AppVersionField, record.version);
    c.set_text(ids::LicenseOwnerField, record.licensee);
    c.set_text(ids::LicenseKeyField, record.license_key);
    // Laying out a text costs time in its length: a longer note is shown in part and kept whole,
    // and cannot be edited here, so that Save leaves it as it is.
    const std::string notes = shown_notes(record.notes);
    c.set_text(ids::NotesEditor, notes);
    c.set_enabled(ids::NotesEditor, notes == record.notes);
    show_entry(ids::LicenseTypePopup, record.type);
    c.set_text(ids::NotesLabel, notes_label_text(record.notes));
    c.set_text(ids::ExpiryDatePicker, record.expiry_date.empty() ? no_expiry_date : record.expiry_date);
    c.set_text(ids::WebLinkField, record.support_contact);
    show_entry(ids::AppTypePopup, record.app_type);
    show_attachment(c, record.attachment_filename);
    c.set_text(ids::PriceField, price_text(record.cost));
    show_entry(ids::PlatformPopup, record.platform);
    c.set_text(ids::MinOSField, record.os_version);
    show_entry(ids::LicenseIntervalPopup, record.license_interval);
    show_entry(ids::ArchitecturePopup, record.architecture);

    const bool subscription = is_subscription(c.text(ids::LicenseTypePopup));
    c.set_enabled(ids::CalendarCheck, subscription);
    c.set_checked(ids::CalendarCheck, subscription && record.calendar_enabled == 1);

    show_entry(ids::CurrencyPopup,
               record.currency_code.empty() ? facts.currency_code() : record.currency_code);
    // A field shows a text exactly when the record holds one: the buttons follow the record.
    c.set_enabled(ids::OpenLinkButton, !record.support_contact.empty());
    c.set_enabled(ids::CopyOwnerButton, !record.licensee.empty());
    c.set_enabled(ids::CopyKeyButton, !record.license_key.empty());
    // A save without changes must keep the stored expiry, which it reads only from an enabled picker.
    enable_for_type(c, c.text(ids::LicenseTypePopup));
}

void load_license_form(UiContext& ui, std::int64_t id) {
    const Outcome<LicenseRecord> found = read_license(ui.state.database_path, id);
    if (!found)
        return;
    show_license_record(ui.controls, ui.platform.facts, ui.state.popups_with_extra_entry, found.value());
    // What Save merges against: the row as read, and the form as it shows that row.
    ui.state.loaded_license =
        LoadedLicense{.stored = found.value(), .shown = read_editor_values(ui.controls, ui.platform.facts)};
}

LicenseRecord read_editor_values(const Controls& c, const Facts& facts) {
    LicenseRecord values;
    values.vendor = c.text(ids::PublisherCombo);
    values.category = c.text(ids::CategoryPopup);
    values.app_name = c.text(ids::AppNameField);
    values.version = c.text(ids::AppVersionField);
    values.licensee = c.text(ids::LicenseOwnerField);
    values.license_key = c.text(ids::LicenseKeyField);
    values.notes = c.text(ids::NotesEditor);
    values.type = c.text(ids::LicenseTypePopup);
    values.support_contact = c.text(ids::WebLinkField);
    values.app_type = c.text(ids::AppTypePopup);
    values.platform = c.text(ids::PlatformPopup);
    values.os_version = c.text(ids::MinOSField);
    values.license_interval = c.text(ids::LicenseIntervalPopup);
    values.architecture = c.text(ids::ArchitecturePopup);
    values.currency_code = c.text(ids::CurrencyPopup);
    values.expiry_date =
        c.enabled(ids::ExpiryDatePicker) ? stored_expiry_date(c.text(ids::ExpiryDatePicker)) : no_expiry_date;
    values.cost = typed_text_to_cost(c.text(ids::PriceField), facts.decimal_separator() == ",");
    values.calendar_enabled = c.checked(ids::CalendarCheck) ? 1 : 0;
    return values;
}

bool editor_changed(const UiContext& ui) {
    const auto& loaded = ui.state.loaded_license;
    return !loaded || !(read_editor_values(ui.controls, ui.platform.facts) == loaded->shown);
}

void apply_license_type_rules(Controls& c) {
    const std::string type = c.text(ids::LicenseTypePopup);
    enable_for_type(c, type);
    if (type_takes_expiry_date(type)) {
        c.select_item(ids::LicenseIntervalPopup, 1); // "Monthly"
        c.set_enabled(ids::CalendarCheck, true);
    } else {
        c.set_text(ids::ExpiryDatePicker, no_expiry_date);
        c.set_enabled(ids::CalendarCheck, false);
        c.set_checked(ids::CalendarCheck, false);
    }
}

std::string notes_label_text(const std::string& notes) {
    const std::size_t used = utf16_length(notes);
    const std::size_t left = used >= notes_allowance ? 0 : notes_allowance - used;
    // TRANSLATORS: a label beside the notes: %1 is how many characters the notes have room for still.
    return fill(trn("Notes\n(%1 chars)", "Notes\n(%1 chars)", left), {std::to_string(left)});
}

void update_notes_counter(Controls& c) {
    c.set_text(ids::NotesLabel, notes_label_text(c.text(ids::NotesEditor)));
}

bool contains_web_link(const std::string& text) {
    const pcre2_code* code = web_link_code();
    if (code == nullptr)
        return false;
    const MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data)
        return false;
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

void check_web_link(Controls& c) {
    const bool link = contains_web_link(c.text(ids::WebLinkField));
    if (!link)
        c.set_text(ids::WebLinkField, "");
    c.set_enabled(ids::OpenLinkButton, link);
}

void update_copy_button(Controls& c, int field, int button) {
    c.set_enabled(button, !c.text(field).empty());
}

void toggle_key_visibility(Controls& c) {
    c.set_masked(ids::LicenseKeyField, !c.masked(ids::LicenseKeyField));
}

} // namespace tessaroll
