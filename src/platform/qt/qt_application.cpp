/*
 * Checks that a desktop display can be reached, then builds the QApplication with icon search
 * paths, locale and translations set up, and turns termination signals and the session manager's
 * quit request into one menu command. display_reachable runs before the QApplication exists, so a
 * missing display is reported through ERROR as a translated one-line reason. Signals go through a
 * self-pipe: the handler only writes a byte to quit_pipe, and a QSocketNotifier on the read end
 * runs the quit on the event loop. The destructor restores default signal handling before the pipe
 * is closed.
 */
#include "platform/qt/qt_application.h"

#include "base/translation.h"
#include "platform/controls.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/qt_messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>

#include <xcb/xcb.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace tessaroll {

namespace {

// The self-pipe shared by the signal handler and the notifier: index 0 is read on the event loop,
// index 1 is written by the handler, and -1 in both means it is not set up.
int quit_pipe[2] = {-1, -1};
// The signals routed to the quit command; the destructor resets these same ones to their defaults.
constexpr int quit_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs in signal context, so it only writes one byte to the non-blocking pipe; errno is saved and
// restored because write can change it under the interrupted code. If the pipe is full the write
// fails, and the bytes already waiting still wake the notifier.
void on_quit_signal(int) {
    const int saved = errno;
    const char byte = 'q';
    [[maybe_unused]] const ssize_t written = ::write(quit_pipe[1], &byte, 1);
    errno = saved;
}

// An unset variable reads as empty, so callers only test for emptiness.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Opens and at once closes a real X connection, because a set DISPLAY alone does not show that a
// server answers.
bool x11_reachable(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

// Reachable only when the compositor's socket exists and Qt has a Wayland platform plugin
// installed; a relative name is looked up under XDG_RUNTIME_DIR, e.g. wayland-0 becomes
// $XDG_RUNTIME_DIR/wayland-0.
bool wayland_reachable() {
    const std::string name = env("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    const std::string socket = name.front() == '/' ? name : env("XDG_RUNTIME_DIR") + "/" + name;
    if (!QFileInfo::exists(QString::fromStdString(socket)))
        return false;
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !plugins.entryList({QStringLiteral("libqwayland*")}).isEmpty();
}

} // namespace

bool display_reachable(std::string& why) {
    std::string platform = env("QT_QPA_PLATFORM");
    // Only the plugin name counts: options after a colon are cut, so "xcb:foo" gives "xcb".
    platform = platform.substr(0, platform.find(':'));
    // An empty platform leaves the choice to Qt, so either desktop will do.
    const bool wants_x11 = platform.empty() || platform.find("xcb") != std::string::npos;
    const bool wants_wayland = platform.empty() || platform.find("wayland") != std::string::npos;
    if (!wants_x11 && !wants_wayland)
        return true; // offscreen, vnc and the like need no desktop
    if (wants_x11 && !env("DISPLAY").empty() && x11_reachable(env("DISPLAY")))
        return true;
    if (wants_wayland && wayland_reachable())
        return true;
    // The reason names what is missing: no variable at all, or the display that could not be
    // opened, DISPLAY taking precedence over WAYLAND_DISPLAY.
    if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty())
        why = tessaroll::tr("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    else
        // TRANSLATORS: %1 is the display named in DISPLAY or WAYLAND_DISPLAY, e.g. ":0".
        why = fill(tessaroll::tr("cannot connect to the display \"%1\""),
                   {env(env("DISPLAY").empty() ? "WAYLAND_DISPLAY" : "DISPLAY")});
    return false;
}

// Owns the QApplication so that it is constructed only after the display check, together with the
// objects that must live as long as it does.
struct QtApplication::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
    std::unique_ptr<QSocketNotifier> quit_notifier;
    QTranslator qt_texts; // the file chooser's and the standard buttons' words
};

QtApplication::QtApplication(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Handlers go back to their defaults before the pipe closes, so a late signal never writes to a
// closed or reused descriptor; the notifier is destroyed before its descriptor is closed.
QtApplication::~QtApplication() {
    if (quit_pipe[0] >= 0) {
        for (const int signal_number : quit_signals)
            std::signal(signal_number, SIG_DFL);
        impl_->quit_notifier.reset();
        ::close(quit_pipe[0]);
        ::close(quit_pipe[1]);
        quit_pipe[0] = quit_pipe[1] = -1;
    }
}

std::unique_ptr<QtApplication> QtApplication::start(int& argc, char** argv, std::string& error) {
    // Already for the reason there is no window; again below, once the locale is fixed.
    start_translations(catalogue_directory());
    if (!display_reachable(error))
        return nullptr;
    // Constructed only after the check, so a missing display is reported through ERROR instead.
    auto impl = std::make_unique<Impl>(argc, argv);
    // Closing the last window does not end the event loop by itself.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Tessaroll"));
    QApplication::setOrganizationDomain(QStringLiteral("ovel.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.ovel.Tessaroll"));
    // Without a desktop's platform theme Qt looks for icons only in its resources.
    QStringList icon_paths = QIcon::themeSearchPaths();
    // Adds DIR/icons for each XDG data directory not already listed, using the two standard
    // directories when XDG_DATA_DIRS is unset; e.g. /usr/share contributes /usr/share/icons.
    QString data_dirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (data_dirs.isEmpty())
        data_dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : data_dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!icon_paths.contains(dir + QStringLiteral("/icons")))
            icon_paths << dir + QStringLiteral("/icons");
    }
    QIcon::setThemeSearchPaths(icon_paths);
    // An unset or bare hicolor theme is replaced, and the same theme serves as the fallback for
    // names the chosen theme lacks.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    QApplication::setWindowIcon(application_icon());

    // Qt took the C locale from the environment; numbers are always written with a full stop.
    if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    // Must follow the LC_ALL call, which would otherwise set numeric formatting back to the UTF-8
    // locale.
    std::setlocale(LC_NUMERIC, "C");
    start_translations(catalogue_directory());
    // Qt's own dialogs speak the language our catalogue speaks, English when we have none.
    if (translation_active() &&
        impl->qt_texts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&impl->qt_texts);
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<QtApplication>(new QtApplication(std::move(impl)));
}

void QtApplication::route_quit_requests(Controls& controls, int quit_command) {
    // The pipe and notifier are made only once; if pipe2 fails, quit requests stay unrouted and
    // the default signal actions stay in place.
    if (quit_pipe[0] < 0) {
        if (::pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        impl_->quit_notifier = std::make_unique<QSocketNotifier>(quit_pipe[0], QSocketNotifier::Read);
    }
    // Quit from outside, whatever box or window is open: the boxes close as declined and the
    // nested waits end, so that the main loop takes the command and shuts down.
    const auto quit = [&controls, quit_command] {
        const Event event{EventKind::menu, quit_command, EventSub::plain, 0};
        // The quit is recorded first, then queued for the main loop, then the open boxes are
        // closed. CONTROLS is captured by reference, so it must stay alive while these connections
        // can fire.
        request_quit(event);
        controls.post_event(event);
        close_boxes_for_quit();
    };
    QObject::connect(impl_->quit_notifier.get(), &QSocketNotifier::activated, &impl_->app, [quit] {
        char bytes[16];
        // Drains every waiting byte, so several signals in a row lead to a single quit and the
        // notifier does not fire again for leftovers; the non-blocking read end ends the loop once
        // the pipe is empty.
        while (::read(quit_pipe[0], bytes, sizeof bytes) > 0) {
        }
        quit();
    });
    // The session manager's request to save data is also taken as a quit.
    QObject::connect(&impl_->app, &QGuiApplication::commitDataRequest, &impl_->app,
                     [quit](QSessionManager&) { quit(); });
    // Zero-initialised so that no field of the action is left undefined.
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals continue rather than fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal_number : quit_signals)
        sigaction(signal_number, &action, nullptr);
}

std::string QtApplication::executable_dir() const {
    // Qt derives this, so it needs the application object that start built.
    return QCoreApplication::applicationDirPath().toStdString();
}

} // namespace tessaroll
