/*
 * Starts a session dbus-daemon on a socket in its own temporary folder and sets the variable only
 * once that socket exists; ready() checks the daemon, the variable and dbusmock.
 */
#include "private_bus.h"

#include "child_process.h"

#include <cstdlib>
#include <filesystem>

namespace tessaroll::testing {

void PrivateBus::SetUp() {
    const std::string socket = dir_.file("bus");
    daemon_ = spawn_process(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
    if (daemon_ > 0 && wait_for_file(socket))
        setenv(variable_.c_str(), ("unix:path=" + socket).c_str(), 1);
}

void PrivateBus::TearDown() {
    stop_process(daemon_);
}

bool PrivateBus::ready() const {
    return daemon_ > 0 && std::getenv(variable_.c_str()) != nullptr &&
           std::filesystem::exists("/usr/lib/python3/dist-packages/dbusmock");
}

} // namespace tessaroll::testing
