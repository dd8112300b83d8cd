#include "app/startup.h"

#include "app/expiring_window.h"
#include "app/preferences.h"
#include "store/schema.h"
#include "ui/main_window.h"
#include "ui/main_window_ids.h"
#include "ui/menus.h"
#include "ui/tell.h"

namespace tessaroll {

int desktop_under_pointer(const std::vector<Rect>& screens, Point pointer) {
    if (screens.empty())
        return -1;
    for (int i = int(screens.size()) - 1; i >= 0; --i) {
        const Rect& s = screens[std::size_t(i)];
        if (s.x <= pointer.x && pointer.x <= s.x + s.width && s.y <= pointer.y && pointer.y <= s.y + s.height)
            return i;
    }
    return 0;
}

bool screen_large_enough(const std::vector<Rect>& screens, Point pointer) {
    const int index = desktop_under_pointer(screens, pointer);
    if (index < 0)
        return false;
    const Rect& screen = screens[std::size_t(index)];
    return screen.width >= minimum_screen_width && screen.height >= minimum_screen_height;
}

StartupOutcome start_up(UiContext& ui, const std::vector<Rect>& screens, Point pointer,
                        const UpdateCheck& update_check) {
    if (!screen_large_enough(screens, pointer)) {
        ui.platform.services.bring_to_front();
        ui.platform.messages.show_message("Error!", screen_too_small_text, IconKind::stop);
        return StartupOutcome::screen_too_small;
    }
    const Outcome<> bootstrapped = bootstrap_database(ui.state.database_path);
    const Outcome<> checked = check_database_integrity(ui.state.database_path);
    if (const auto told = preparation_message(bootstrapped, checked))
        tell(ui, *told);
    const Outcome<bool> preference = read_touch_id_preference(ui.platform.settings);
    ui.state.touch_id = preference.value();
    tell(ui, preference);
    if (ui.state.update_check && update_check)
        update_check();
    if (!build_main_window(ui))
        return StartupOutcome::no_window;
    build_menus(ui);
    offer_expiring_notice(ui);
    return StartupOutcome::ready;
}

void shut_down(UiContext& ui) {
    ui.platform.services.clear_secret_clipboard();
    compact_database(ui.state.database_path);
    ui.controls.close_window(window_ids::MainWindow);
}

} // namespace tessaroll
