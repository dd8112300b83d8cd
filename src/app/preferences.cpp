#include "app/preferences.h"

#include "platform/settings.h"
#include "platform/touch_id_gate.h"
#include "ui/main_window_ids.h"
#include "ui/ui_context.h"

namespace tessaroll {

bool read_touch_id_preference(Settings& settings) {
    if (!settings.exists()) {
        settings.write_int(touch_id_key, 0);
        settings.sync();
        return false;
    }
    return settings.read_int(touch_id_key) != 0;
}

void toggle_touch_id_preference(UiContext& ui) {
    if (ui.state.touch_id && !authenticate_sensitive_access(ui.platform.auth))
        return;
    ui.state.touch_id = !ui.state.touch_id;
    ui.controls.set_menu_item_checked(commands::UseTouchId, ui.state.touch_id);
    ui.platform.settings.write_int(touch_id_key, ui.state.touch_id ? 1 : 0);
    ui.platform.settings.sync();
}

} // namespace tessaroll
