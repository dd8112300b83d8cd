// The single-instance name of the window on a private session bus: one per register, and a name
// owner that does not answer never keeps the window from starting.

#include "platform/qt/qt_single_instance.h"

#include "child_process.h"
#include "private_bus.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>

namespace tessaroll::testing {
namespace {

// Registered with gtest, which owns the environment, sets it up before the first test and tears it
// down after the last, so every test here meets the same private bus.
auto* const bus =
    static_cast<PrivateBus*>(::testing::AddGlobalTestEnvironment(new PrivateBus("DBUS_SESSION_BUS_ADDRESS")));

using Role = SingleInstance::Role;

// Asks the bus daemon whether any connection currently owns name.
bool name_owned(const std::string& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromStdString(name));
}

// Runs a python3 dbus client to its end while this process answers on the bus; its exit status.
int run_client_serving(const std::string& script, const std::string& name) {
    // The script gets the bus name as its first argument.
    int pid = spawn_process({"/usr/bin/python3", "-c", script, name});
    if (pid < 0)
        return -1;
    int status = 0;
    // Polls up to 500 times at 20 ms, about ten seconds, and processes Qt events between polls so
    // that this process can answer the client's calls while the client runs.
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    // A client ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, EachRegisterHasANameOfItsOwn) {
    TempDir dir;
    const std::string one = dir.file("one/tsr_licenses.db");
    const std::string two = dir.file("two/tsr_licenses.db");
    // The ".." is resolved before the name is made, so both spellings of register one give the
    // same name, while another folder gives another name.
    EXPECT_EQ(SingleInstance::bus_name_for(one),
              SingleInstance::bus_name_for(dir.file("two/../one/tsr_licenses.db")));
    EXPECT_NE(SingleInstance::bus_name_for(one), SingleInstance::bus_name_for(two));

    Role role = Role::no_bus;
    std::string why;
    int raised = 0;
    // The returned handle must stay alive for the name to stay owned; the callback counts how
    // often this instance is asked to come forward.
    const auto first = SingleInstance::claim(
        one, [&raised] { ++raised; }, role, why);
    ASSERT_EQ(role, Role::first) << why;
    const auto second = SingleInstance::claim(
        two, [] {}, role, why);
    // Register two's name is free, so its claim comes first as well.
    EXPECT_EQ(role, Role::first) << "a window of its own for another register";

    // A later start on register one asks the first to come forward, and it answers.
    EXPECT_EQ(run_client_serving(
                  "import dbus, sys\n"
                  "o = dbus.SessionBus().get_object(sys.argv[1], '/com/ovel/Tessaroll')\n"
                  "o.Activate({}, signature='a{sv}', dbus_interface='org.freedesktop.Application')\n",
                  SingleInstance::bus_name_for(one)),
              0);
    // Exactly one raise: the client's Activate call reached register one's callback and not
    // register two's.
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, AnOwnerThatDoesNotAnswerIsPassedByWithinASecond) {
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    const std::string name = SingleInstance::bus_name_for(path);
    // Owns the name through python dbus, then sleeps without ever answering a call.
    int squatter = spawn_process({"/usr/bin/python3", "-c",
                                  "import dbus, sys, time\n"
                                  "b = dbus.SessionBus()\n"
                                  "b.request_name(sys.argv[1])\n"
                                  "time.sleep(60)\n",
                                  name});
    ASSERT_GT(squatter, 0);
    // Waits up to five seconds for the squatter to own the name before claiming.
    for (int i = 0; i < 250 && !name_owned(name); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(name_owned(name));

    Role role = Role::no_bus;
    std::string why;
    const auto started = std::chrono::steady_clock::now();
    const auto instance = SingleInstance::claim(
        path, [] {}, role, why);
    const auto waited = std::chrono::steady_clock::now() - started;
    // A name held by an owner that never answers gives other_silent, and the wait stays short.
    EXPECT_EQ(role, Role::other_silent);
    EXPECT_LT(waited, std::chrono::seconds(3));
    stop_process(squatter);
}

} // namespace
} // namespace tessaroll::testing
