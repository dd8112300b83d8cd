/*
 * Keeps the Touch ID preference in Settings as the integer 1 or 0. Start-up reads it through
 * touch_id_preference, and a first run writes 0. The menu toggle flips the state, the check mark
 * and the stored value together.
 */
#include "app/preferences.h"

#include "base/translation.h"
#include "platform/settings.h"
#include "platform/touch_id_gate.h"
#include "ui/dispatch.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"
#include "ui/ui_context.h"

#include <ostream>

namespace tessaroll {

namespace {

// Writes and syncs at once; when sync fails, the failure carries both the reason and a box naming
// settings.location().
Outcome<> write_preference(Settings& settings, bool on) {
    settings.write_int(touch_id_key, on ? 1 : 0);
    if (settings.sync())
        return {};
    return failure(
        {.text = tr("the preferences file cannot be written")},
        Message{.title = tr("Error!"),
                .text = fill(tr("The preference could not be saved in %1\n"), {settings.location()}),
                .kind = MessageKind::failure});
}

} // namespace

Outcome<bool> read_touch_id_preference(Settings& settings, std::ostream& log) {
    if (!settings.exists()) {
        if (Outcome<> written = write_preference(settings, false); !written)
            return failure(written.reason(), written.message());
        return false;
    }
    const TouchIdPreference preference = touch_id_preference(settings);
    if (!preference.not_understood.empty())
        log << "tessaroll: " << preference.not_understood << '\n';
    return preference.on;
}

void toggle_touch_id_preference(UiContext& ui) {
    if (!gate_allows(ui))
        return;
    // The state flips before the write, so a failed save still leaves the new value in force for
    // this run.
    ui.state.touch_id = !ui.state.touch_id;
    ui.controls.set_menu_item_checked(commands::UseTouchId, ui.state.touch_id);
    show_message_box(ui, write_preference(ui.platform.settings, ui.state.touch_id));
}

} // namespace tessaroll
