// Desktop notifications against python3-dbusmock's notification daemon on a private session bus.

#include "platform/qt/qt_notifications.h"

#include "child_process.h"
#include "private_bus.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>
#include <QVariantList>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tessaroll::testing {
namespace {

// The mock daemon registers on the session bus, so the session bus address points at a private
// daemon for the whole test program.
auto* const bus =
    static_cast<PrivateBus*>(::testing::AddGlobalTestEnvironment(new PrivateBus("DBUS_SESSION_BUS_ADDRESS")));

const QString service = QStringLiteral("org.freedesktop.Notifications");

// Serves Qt's events until DONE holds, for five seconds at most.
bool serve_until(const std::function<bool()>& done, int rounds = 250) {
    // 250 rounds of about 20 ms give the five seconds; done is checked before every round.
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    // Checked once more so that a condition met during the last round still counts.
    return done();
}

class Notifications : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus->ready())
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    }
    void TearDown() override {
        stop_process(mock);
        // Waits for the name to leave the bus, so the next test's start cannot see the old daemon
        // and go ahead early.
        serve_until([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(service); });
    }

    void start(const std::string& capabilities) {
        // The capabilities go in as one space-separated string, and the call log is written to
        // this test's own directory.
        mock = spawn_process({"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "notification_daemon",
                              "-l", dir.file("calls"), "-p", "{\"capabilities\": \"" + capabilities + "\"}"});
        ASSERT_TRUE(serve_until([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(service);
        })) << "the mock did not start";
    }

    std::string calls() const {
        // The log does not exist until the daemon first writes to it.
        return std::filesystem::exists(dir.file("calls")) ? read_file(dir.file("calls")) : std::string();
    }

    // What the daemon sends when the user clicks notification ID (or one of its buttons).
    static void click(uint id, const QString& action = QStringLiteral("default")) {
        // Asks the mock, through its EmitSignal method, to emit ActionInvoked with signature "us":
        // the notification id and the action key.
        QDBusMessage signal = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        signal << service << QStringLiteral("ActionInvoked") << QStringLiteral("us")
               << QVariantList{QVariant::fromValue(id), QVariant::fromValue(action)};
        QDBusConnection::sessionBus().call(signal);
    }

    TempDir dir;
    int mock = -1;
    DesktopNotifications notifications;
};

TEST_F(Notifications, SentWithTheBodyEscapedForMarkupAndAClickRunsOnce) {
    start("body body-markup actions");
    int clicks = 0;
    // The body holds &, < and > plus a newline, to show escaping where the daemon reads markup.
    notifications.notify("2 licences expire within 30 days", "R&D <Pro>\nViewer", [&clicks] { ++clicks; });
    ASSERT_TRUE(serve_until([this] { return calls().find("Notify") != std::string::npos; })) << calls();
    const std::string sent = calls();
    EXPECT_NE(sent.find("\"2 licences expire within 30 days\""), std::string::npos) << sent;
    // With body-markup advertised, each markup character is escaped while the newline is kept.
    EXPECT_NE(sent.find("R&amp;D &lt;Pro&gt;\nViewer"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\"com.ovel.Tessaroll\""), std::string::npos) << sent;

    // Another notification's click, and a button that is not ours, change nothing.
    const auto never = [] { return false; };
    // The test expects the notification just sent to have id 1, so id 7 is someone else's, and
    // "other" is not the default action.
    click(7);
    click(1, QStringLiteral("other"));
    // Serves events for about 200 ms, giving a wrongly matched callback time to run.
    serve_until(never, 10);
    EXPECT_EQ(clicks, 0);
    click(1);
    EXPECT_TRUE(serve_until([&clicks] { return clicks == 1; }));
    // A second click on the same notification must not run the callback again.
    click(1);
    serve_until(never, 10);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Notifications, PlainTextWhereTheServiceReadsNoMarkup) {
    start("body actions");
    // Without body-markup the body goes out exactly as given; an empty callback is accepted.
    notifications.notify("1 licence expires within 1 day", "R&D <Pro>", {});
    ASSERT_TRUE(serve_until([this] { return calls().find("Notify") != std::string::npos; })) << calls();
    EXPECT_NE(calls().find("\"R&D <Pro>\""), std::string::npos) << calls();
}

} // namespace
} // namespace tessaroll::testing
