#include "app/background_update_check.h"
#include "app/startup.h"
#include "app/update_check.h"
#include "base/core_dumps.h"
#include "base/file_size_signal.h"
#include "base/translation.h"
#include "build_config.h"
#include "platform/qt/fprintd_authenticator.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_messages.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_single_instance.h"
#include "platform/qt/secret_keyring.h"
#include "platform/system_facts.h"
#include "store/schema.h"
#include "ui/editor_commands.h"
#include "ui/editor_form.h"
#include "ui/exchange_commands.h"
#include "ui/main_window_ids.h"
#include "ui/register_follow.h"
#include "ui/reports/report_commands.h"
#include "ui/sync_window.h"

#include <cstdio>
#include <cstdlib>

using namespace tessaroll;

namespace {

int os_major_version(const std::string& version_string) {
    const auto digit = version_string.find_first_of("0123456789");
    return digit == std::string::npos ? 0 : std::atoi(version_string.c_str() + digit);
}

void say_other_instance_is_silent(const std::string& why) {
    const std::string pattern =
        // TRANSLATORS: %1 is why the program already running does not answer.
        tr("another program holds this register's name on the session bus but does not "
           "answer (%1): starting all the same");
    std::fprintf(stderr, "tessaroll: %s\n", fill(pattern, {why}).c_str());
}

} // namespace

int main(int argc, char** argv) {
    keep_memory_out_of_core_dumps();
    ignore_file_size_signal();
    std::string error;
    const auto application = QtApplication::start(argc, argv, error);
    if (!application) {
        std::fprintf(stderr, "tessaroll: %s\n", error.c_str());
        return 1;
    }

    QtControls controls;
    QtMessages messages;
    QtFileDialogs dialogs;
    QtServices services;
    // A second start on the same register brings the first one's window to the front instead of
    // opening its own; a start on another register opens its own.
    const std::string database_path = database_path_from_environment();
    SingleInstance::Role role = SingleInstance::Role::no_bus;
    const auto instance = SingleInstance::claim(
        database_path, [&services] { services.bring_to_front(); }, role, error);
    if (role == SingleInstance::Role::other_running)
        return 0;
    if (role == SingleInstance::Role::other_silent)
        say_other_instance_is_silent(error);

    SystemFacts facts;
    FprintdAuthenticator authenticator;
    QtSettings settings(settings_path_from_environment());
    AppState state;
    state.database_path = database_path;
    state.executable_dir = application->executable_dir();
    state.os_major_version = os_major_version(facts.os_version_string());
    state.update_check = update_check_enabled;
    UpdateState update;

    UiContext ui{controls, Platform{messages, dialogs, services, facts, authenticator, settings}, state, {}};
    ui.load_license_form = [&ui](std::int64_t id) { load_license_form(ui, id); };
    application->route_quit_requests(controls, commands::Quit);

    // Ended before the control layer it posts to; ending it cancels a fetch still waiting.
    UpdateChecks update_checks(
        [&controls] {
            controls.post_event(
                {EventKind::custom, version_file_arrived_event, EventSub::plain, window_ids::MainWindow});
        },
        update);
    const StartupOutcome outcome = start_up(ui, controls.screens(), controls.pointer(),
                                            [&update_checks] { update_checks.start(false); });
    if (outcome != StartupOutcome::ready)
        return 0;

    CommandTable table = main_window_commands(ui);
    add_shell_commands(ui, table, update, [&update_checks] { update_checks.start(true); });
    table.custom[version_file_arrived_event] = [&](const Event&) {
        if (const int event = update_checks.evaluate_arrived())
            controls.post_event({EventKind::custom, event, EventSub::plain, window_ids::MainWindow});
    };
    add_report_commands(ui, table);
    add_exchange_commands(ui, table);
    add_editor_commands(ui, table);
    watch_register(ui, table);
    // Ended before the control layer it posts to.
    SecretKeyring keyring;
    SyncWorker sync_worker([&controls] {
        controls.post_event(
            {EventKind::custom, sync_round_done_event, EventSub::plain, window_ids::MainWindow});
    });
    SyncSession sync{.keyring = keyring, .worker = sync_worker};
    add_sync_commands(ui, table, sync);
    run_event_loop(ui, table);
    // Quit never waits long on a slow folder: a round cut short leaves nothing half-written.
    end_sync_rounds(sync, std::chrono::seconds(10));
    // The compaction converts a register from before only when no other connection of ours is open.
    stop_watching_register(table);
    shut_down(ui);
    return 0;
}
