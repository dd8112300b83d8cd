/*
 * Registers the shell's menu, button and custom-event handlers in the command table. The handlers
 * capture ui and update by reference, so both must outlive the table.
 */
#include "app/about_box.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "app/update_check.h"
#include "app/user_guide.h"
#include "ui/main_window_ids.h"

#include <utility>

namespace tessaroll {

void add_shell_commands(UiContext& ui, CommandTable& table, UpdateState& update,
                        std::function<void()> check_on_request) {
    table.menu[commands::UseTouchId] = [&ui](const Event&) { toggle_touch_id_preference(ui); };
    table.menu[commands::AboutBox] = [&ui](const Event&) {
        show_about_box(ui.platform.messages, ui.platform.services);
        make_main_window_key(ui);
    };
    // One handler serves the menu item, its key and the main window's button.
    const Handler user_guide = [&ui](const Event&) {
        open_user_guide(ui.platform.services, ui.state.executable_dir);
        make_main_window_key(ui);
    };
    table.menu[commands::UserGuide] = user_guide;
    table.menu[commands::UserGuideKey] = user_guide;
    table.control[ids::UserGuideButton] = user_guide;
    // With update checks off, this function adds neither the Check for Updates command nor the two
    // custom-event handlers.
    if (!ui.state.update_check)
        return;
    // check_on_request is moved into the handler, which owns it from here on.
    table.menu[commands::CheckForUpdates] = [&ui, check = std::move(check_on_request)](const Event&) {
        check();
        make_main_window_key(ui);
    };
    table.custom[update_available_event] = [&ui, &update](const Event&) {
        handle_update_available(update, ui.platform.messages, ui.platform.services);
    };
    table.custom[up_to_date_event] = [&ui](const Event&) {
        handle_up_to_date(ui.platform.messages, ui.platform.services);
    };
}

} // namespace tessaroll
