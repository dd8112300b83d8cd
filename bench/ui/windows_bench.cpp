// The analytics and spending windows from the menu command to their first frame drawn, at the
// record limit with ten renewals on every licence, offscreen; without and with exchange rates.
// The spending window's goal is 1.5x the analytics window's time.

#include "bench_register.h"
#include "platform/qt/console_authenticator.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_messages.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_settings.h"
#include "platform/system_facts.h"
#include "scripted_controls.h"
#include "ui/main_window_ids.h"
#include "ui/reports/analytics_window.h"
#include "ui/reports/report_windows.h"
#include "ui/spending_window.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace tessaroll;
using namespace tessaroll::bench;

// The register with ten monthly renewals on every licence; with RATES, a rate for every
// currency it holds but the locale's.
const std::string& renewed_register(bool rates) {
    // Both statics are built on the first call whatever RATES is, so the rated file always copies
    // the renewed one after its renewals exist.
    static const std::string renewed = [] {
        const std::string copy = copy_of(RegisterKind::plain, "windows.db");
        // The recursive CTE yields i from 0 to 9, and the cross join with licenses gives ten
        // renewals per licence. For i = 3 the renewal is three months back and moves the expiry
        // from three to two months back.
        run_sql(copy, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
                      "INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, "
                      "price, currency_code) SELECT id, DATE('now', (-i) || ' months'), 'Monthly', "
                      "DATE('now', (-i) || ' months'), DATE('now', (1 - i) || ' months'), cost, "
                      "currency_code FROM licenses, n");
        return copy;
    }();
    static const std::string rated = [] {
        const std::string copy = scratch_file("windows-rated.db");
        std::filesystem::copy_file(renewed, copy, std::filesystem::copy_options::overwrite_existing);
        // Adds one rate each from EUR and GBP into USD; these are the three currencies that fill
        // cycles through.
        run_sql(copy,
                "INSERT INTO tsr_rates (currency_code, into_code, rated_on, rate, stamp, device) VALUES "
                "('EUR', 'USD', DATE('now'), 1.08, 1, 'B'), ('GBP', 'USD', DATE('now'), 1.27, 2, 'B')");
        return copy;
    }();
    return rates ? rated : renewed;
}

// Members are built in declaration order, and ui takes references to the members above it, so it
// must stay last. The settings file lives in the scratch folder.
struct Desktop {
    QtControls real;
    testing::ScriptedControls controls{real};
    QtMessages messages;
    QtFileDialogs dialogs;
    QtServices services;
    SystemFacts facts;
    ConsoleAuthenticator auth;
    QtSettings settings{scratch_file("windows_bench.conf")};
    AppState state;
    UiContext ui{controls, Platform{messages, dialogs, services, facts, auth, settings}, state, {}};
};

Desktop& desktop() {
    // Allocated once and never deleted, so its Qt objects are not torn down during static
    // destruction. The main window is opened once, before any report window.
    static Desktop* made = [] {
        auto* d = new Desktop;
        d->real.open_window(
            {.id = window_ids::MainWindow, .width = 860, .height = 700, .title = "Tessaroll"});
        return d;
    }();
    return *made;
}

// Once the window waits for the user: every pending event handled, every window painted, then
// its Close button.
void close_once_drawn(Desktop& d, int window, int close_button) {
    // The callback captures the static desktop by reference and is queued anew for each iteration,
    // just before the show call it belongs to.
    d.controls.at_wait.push_back([&d, window, close_button] {
        // Pending events are processed and every visible top-level widget is repainted
        // synchronously, so the timed span includes the first frame before the Close click is
        // posted.
        QApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                widget->repaint();
        }
        d.controls.post_event({EventKind::control, close_button, EventSub::plain, window});
    });
}

void BM_AnalyticsWindow(benchmark::State& state) {
    Desktop& d = desktop();
    d.state.database_path = renewed_register(state.range(0) != 0);
    // Each iteration opens the window and counts until the scripted Close. Range 0 picks the
    // register without rates and 1 picks the one with them.
    for (auto _ : state) {
        close_once_drawn(d, window_ids::AnalyticsWindow, ids::AnalyticsCloseButton);
        show_analytics(d.ui);
    }
    state.SetLabel(state.range(0) != 0 ? "rates" : "no rates");
}
// Real time decides the iteration count, and CPU time is taken for the whole process, all threads
// included.
BENCHMARK(BM_AnalyticsWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_SpendingWindow(benchmark::State& state) {
    Desktop& d = desktop();
    d.state.database_path = renewed_register(state.range(0) != 0);
    for (auto _ : state) {
        close_once_drawn(d, window_ids::SpendingWindow, ids::SpendingCloseButton);
        show_spending(d.ui);
    }
    state.SetLabel(state.range(0) != 0 ? "rates" : "no rates");
}
BENCHMARK(BM_SpendingWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is chosen only when none is set, so the environment can still select
    // another.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string error;
    const std::unique_ptr<QtApplication> application = QtApplication::start(argc, argv, error);
    // Without a running application no window can be made, so the benchmarks are not run at all.
    if (!application)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
