/*
 * Runs the process's start-up and shut-down. Start-up refuses a screen too small for the main
 * window, prepares the database and reports any problem, and reads the Touch ID preference. It
 * then starts the optional update check and builds the window, the menus and the expiring-licence
 * notice. shut_down clears the secret clipboard, compacts the database and closes the window.
 */
#include "app/startup.h"

#include "app/preferences.h"
#include "base/translation.h"
#include "exchange/restore.h"
#include "exchange/sync_folder.h"
#include "store/schema.h"
#include "ui/main_window.h"
#include "ui/main_window_ids.h"
#include "ui/menus.h"
#include "ui/message_boxes.h"
#include "ui/reports/expiring_window.h"

namespace tessaroll {

std::string screen_too_small_text(Size needed) {
    // TRANSLATORS: %1 and %2 are the least width and height of the screen, in pixels.
    return fill(tr("Sorry, the minimum screen resolution must be greater than %1 pixels wide and %2 pixels "
                   "high to run this program."),
                {std::to_string(needed.width), std::to_string(needed.height)}) +
           "\n\r" + tr("The program will now quit.\n");
}

int desktop_under_pointer(const std::vector<Display>& screens, Point pointer) {
    if (screens.empty())
        return -1;
    // Walks from the last display down, so that where frames overlap or share an edge the later
    // one wins: with frames at x 0 (width 1920) and at x 1920, pointer x 1920 lies in both and
    // gives 1.
    for (int i = int(screens.size()) - 1; i >= 0; --i) {
        const Rect& s = screens[std::size_t(i)].frame;
        if (s.x <= pointer.x && pointer.x <= s.x + s.width && s.y <= pointer.y && pointer.y <= s.y + s.height)
            return i;
    }
    return 0;
}

bool screen_large_enough(const std::vector<Display>& screens, Point pointer, Size needed) {
    const int index = desktop_under_pointer(screens, pointer);
    if (index < 0)
        return false;
    // Compares NEEDED against the available rectangle of that display rather than its frame.
    const Rect& area = screens[std::size_t(index)].available;
    return area.width >= needed.width && area.height >= needed.height;
}

StartupOutcome start_up(UiContext& ui, const std::vector<Display>& screens, Point pointer,
                        const UpdateCheck& update_check) {
    // What the window needs here, not the original platform's 1470 x 918 points, which refused
    // 1440 x 900 screens and laptops at 200 % where the window fits.
    const Size needed = ui.controls.outer_size(main_window_width, main_window_height, true);
    if (!screen_large_enough(screens, pointer, needed)) {
        ui.platform.services.bring_to_front();
        ui.platform.messages.show_message(tr("Error!"), screen_too_small_text(needed), IconKind::stop);
        return StartupOutcome::screen_too_small;
    }
    remove_stale_restore_files(ui.state.database_path);
    // The bootstrap and the integrity check both run before either result is reported;
    // preparation_message combines them into at most one box.
    const Outcome<> bootstrapped = bootstrap_database(ui.state.database_path);
    const Outcome<> checked = check_database_integrity(ui.state.database_path);
    if (const auto told = preparation_message(bootstrapped, checked))
        show_message_box(ui, *told);
    if (const std::optional<std::string> program = sync_program_managing(ui.state.database_path))
        ui.platform.messages.show_message(tr("Warning"), synced_register_warning(*program),
                                          IconKind::caution);
    const Outcome<bool> preference = read_touch_id_preference(ui.platform.settings);
    // value() is used even when reading failed; the failure's box, if any, is shown afterwards.
    ui.state.touch_id = preference.value();
    show_message_box(ui, preference);
    if (ui.state.update_check && update_check)
        update_check();
    if (!build_main_window(ui))
        return StartupOutcome::no_window;
    build_menus(ui);
    offer_expiring_notice(ui);
    return StartupOutcome::ready;
}

void shut_down(UiContext& ui) {
    // The clipboard is cleared first, before the database is compacted and the window goes.
    ui.platform.services.clear_secret_clipboard();
    compact_database(ui.state.database_path);
    ui.controls.close_window(window_ids::MainWindow);
}

} // namespace tessaroll
