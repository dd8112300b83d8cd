#include "ui/editor_commands.h"

#include "base/translation.h"
#include "exchange/calendar_reminder.h"
#include "platform/preference_values.h"
#include "platform/system_facts.h"
#include "store/records.h"
#include "store/sql_text.h"
#include "ui/editor_form.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"
#include "ui/renew_window.h"

#include <algorithm>
#include <limits>

namespace tessaroll {

namespace {

// An operation that could not open the register at all says so with its path, where it would end
// in silence: a register deleted or moved under the window must not look like a click that did
// nothing.
template <typename T> Outcome<T> told_when_unopened(const std::string& database_path, Outcome<T> outcome) {
    if (outcome.kind() != OutcomeKind::refused || outcome.message() || outcome.problem() != Problem::other ||
        outcome.reason().text.empty())
        return outcome;
    return Failure{.kind = OutcomeKind::refused,
                   .message =
                       Message{.title = tr("Error!"),
                               // TRANSLATORS: %1 is the database file's path, %2 the system's reason.
                               .text = fill(tr("The license database could not be opened:\n%1\n(%2)\n"),
                                            {database_path, outcome.reason().text}),
                               .kind = MessageKind::failure},
                   .reason = outcome.reason()};
}

// The reminder file, then the calendar program on it; either failing is told and the save goes on.
void hand_reminder_to_calendar(UiContext& ui, const std::string& app_name, std::int64_t date) {
    const std::string path = calendar_reminder_path(app_name);
    const Outcome<> written = write_calendar_reminder(path, app_name, date, ui.state.database_path);
    if (!written)
        return show_message_box(ui, written);
    if (!ui.platform.services.launch_detached(calendar_opener, {path}))
        show_message_box(ui, calendar_not_opened_message(path));
}

void copy_to_clipboard(const Platform& platform, const Controls& controls, int field) {
    platform.services.play_system_sound(Sound::done);
    const std::string text = controls.text(field);
    // The key is the one secret here: marked for clipboard managers and taken away again.
    if (field == ids::LicenseKeyField)
        platform.services.set_secret_clipboard_text(text, clipboard_clear_seconds(platform.settings));
    else
        platform.services.set_clipboard_text(text);
}

} // namespace

int clipboard_clear_seconds(const Settings& settings) {
    return read_count(settings, clipboard_clear_seconds_key, default_clipboard_clear_seconds,
                      std::numeric_limits<int>::max());
}

// The list is rebuilt whenever the statement ran, also when it added nothing; the limit's box
// shows instead.
void after_insert(UiContext& ui, const Outcome<std::int64_t>& inserted) {
    show_message_box(ui, inserted);
    if (inserted.kind() != OutcomeKind::refused)
        refresh_all_licenses(ui);
}

void add_new_license(UiContext& ui) {
    const Facts& facts = ui.platform.facts;
    after_insert(ui,
                 told_when_unopened(ui.state.database_path,
                                    add_license(ui.state.database_path,
                                                {.licensee = facts.full_user_name(),
                                                 .os_version_string = facts.os_version_string(),
                                                 .currency_code = facts.currency_code(),
                                                 .architecture = architecture_entry(facts.processor())})));
    make_main_window_key(ui);
}

void duplicate_current_license(UiContext& ui) {
    after_insert(ui, duplicate_license(ui.state.database_path, ui.state.current_record_id));
}

void delete_current_license(UiContext& ui) {
    if (ui.state.current_record_id < 0)
        return;
    if (!ask_question(ui, delete_license_question()))
        return;
    const Outcome<> deleted = delete_license(ui.state.database_path, ui.state.current_record_id);
    show_message_box(ui, deleted);
    // A licence deleted elsewhere is gone all the same.
    if (!deleted && deleted.problem() != Problem::not_found)
        return;
    ui.state.current_record_id = -1;
    refresh_all_licenses(ui);
    show_editor(ui, false);
    make_main_window_key(ui);
}

namespace {

// Both the editor and another writer changed a column: true when the user keeps the values typed
// here, false to see the licence as it is stored now.
bool keep_my_changes(const Platform& platform) {
    platform.services.bring_to_front();
    const int answer = platform.messages.alert_with_buttons(
        tr("Confirmation"), tr("This license was changed elsewhere since you opened it."), 2,
        // TRANSLATORS: buttons: keep the edits typed here, or show the licence as it is stored now.
        tr("Keep My Changes"), tr("Reload"));
    return answer != 2;
}

} // namespace

// The editor's values as one record, from the controls to the store and back: read once, checked,
// merged with the licence as stored now and written; then the editor starts from what was written.
void save_editor_changes(UiContext& ui) {
    const std::int64_t id = ui.state.current_record_id;
    if (id < 0)
        return;
    const std::string& path = ui.state.database_path;
    const LicenseRecord edited = read_editor_values(ui.controls, ui.platform.facts);
    if (const Outcome<> checked = check_license_values(path, id, edited); !checked)
        return show_message_box(ui, checked);
    const LoadedLicense loaded = ui.state.loaded_license.value_or(LoadedLicense{});
    Outcome<LicenseRecord> saved = save_edited_license(path, id, loaded, edited, ConflictChoice::refuse);
    const bool asked = saved.problem() == Problem::conflict;
    if (asked) {
        if (!keep_my_changes(ui.platform))
            return load_license_form(ui, id);
        saved = save_edited_license(path, id, loaded, edited, ConflictChoice::keep_mine);
    }
    // A licence deleted elsewhere keeps the typed text on screen, so that it can be copied; one
    // replaced elsewhere is shown as it is now.
    if (!saved) {
        show_message_box(ui, asked ? saved : told_when_unopened(path, saved));
        if (saved.problem() == Problem::replaced)
            load_license_form(ui, id);
        return;
    }

    const LicenseRecord& written = saved.value();
    // The box as ticked in the editor; a ticked box means a subscription, which has a date.
    if (const auto date = local_midnight_seconds(written.expiry_date);
        edited.calendar_enabled == 1 && date && !written.app_name.empty())
        hand_reminder_to_calendar(ui, written.app_name, *date);
    // The editor shows what was written, other writers' columns included, and starts from it.
    if (!same_saved_columns(written, edited))
        load_license_form(ui, id);
    else
        ui.state.loaded_license = LoadedLicense{.stored = written, .shown = edited};
    ui.platform.services.play_system_sound(Sound::done);
    refresh_all_licenses(ui);
    make_main_window_key(ui);
}

void add_editor_commands(UiContext& ui, CommandTable& table) {
    const Handler add = [&ui](const Event&) { add_new_license(ui); };
    table.menu[commands::AddKey] = add;
    table.control[ids::AddLicenseButton] = add;

    // The gate comes before any other test; the main window is made key also when it refuses.
    table.menu[commands::DeleteKey] = [&ui](const Event&) {
        if (gate_allows(ui) && ui.state.current_record_id >= 1)
            delete_current_license(ui);
        make_main_window_key(ui);
    };
    table.control[ids::DeleteLicenseButton] = [&ui](const Event&) {
        if (gate_allows(ui))
            delete_current_license(ui);
        make_main_window_key(ui);
    };
    table.control[ids::SaveChangesButton] = [&ui](const Event&) {
        if (gate_allows(ui))
            save_editor_changes(ui);
        make_main_window_key(ui);
    };

    table.control[ids::RenewalsButton] = [&ui](const Event&) { toggle_renewal_history(ui); };
    table.menu[commands::RenewLicense] = [&ui](const Event&) {
        show_renew_window(ui);
        make_main_window_key(ui);
    };

    table.menu[commands::DuplicateKey] = [&ui](const Event&) {
        if (ui.state.current_record_id >= 1)
            duplicate_current_license(ui);
    };
    table.control[ids::DuplicateButton] = [&ui](const Event&) { duplicate_current_license(ui); };

    table.menu[commands::ToggleKeyVisibilityKey] = [&ui](const Event&) {
        if (gate_allows(ui))
            toggle_key_visibility(ui.controls);
    };

    table.control[ids::LicenseOwnerField] = [&ui](const Event& event) {
        if (event.sub == EventSub::change)
            update_copy_button(ui.controls, ids::LicenseOwnerField, ids::CopyOwnerButton);
    };
    table.control[ids::LicenseKeyField] = [&ui](const Event& event) {
        if (event.sub == EventSub::change)
            update_copy_button(ui.controls, ids::LicenseKeyField, ids::CopyKeyButton);
    };
    table.control[ids::NotesEditor] = [&ui](const Event&) { update_notes_counter(ui.controls); };
    table.control[ids::LicenseTypePopup] = [&ui](const Event&) { apply_license_type_rules(ui.controls); };
    table.control[ids::WebLinkField] = [&ui](const Event& event) {
        // Emptying on every keystroke would make a link impossible to type: while typing, only the
        // open button follows; leaving the field applies the check.
        if (event.sub == EventSub::change)
            ui.controls.set_enabled(ids::OpenLinkButton,
                                    contains_web_link(ui.controls.text(ids::WebLinkField)));
        else if (event.sub == EventSub::focus_lost)
            check_web_link(ui.controls);
    };

    table.control[ids::OpenLinkButton] = [&ui](const Event&) {
        ui.platform.services.open_url(ui.controls.text(ids::WebLinkField));
    };
    table.control[ids::CopyOwnerButton] = [&ui](const Event&) {
        copy_to_clipboard(ui.platform, ui.controls, ids::LicenseOwnerField);
    };
    table.control[ids::CopyKeyButton] = [&ui](const Event&) {
        if (gate_allows(ui))
            copy_to_clipboard(ui.platform, ui.controls, ids::LicenseKeyField);
    };
}

} // namespace tessaroll
