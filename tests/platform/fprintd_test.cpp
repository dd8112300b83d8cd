// Fingerprint authentication against a mock fprintd on a private bus standing in for the system bus.

#include "modal_driver.h"
#include "platform/qt/console_authenticator.h"
#include "platform/qt/fprintd_authenticator.h"

#include "child_process.h"
#include "private_bus.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace tessaroll {
// Lets gtest print a Verdict in failure messages as "accepted", or as "refused:" followed by its
// reason.
void PrintTo(const Verdict& verdict, std::ostream* out) {
    *out << (verdict.accepted ? "accepted" : "refused: " + verdict.why);
}
} // namespace tessaroll

namespace tessaroll::testing {
namespace {

// fprintd lives on the system bus.
auto* const bus =
    static_cast<PrivateBus*>(::testing::AddGlobalTestEnvironment(new PrivateBus("DBUS_SYSTEM_BUS_ADDRESS")));

// Each test starts its own mock fprintd through start, drives an authenticator against it, and
// reads the mock's call log to check which device methods ran and in what order.
class Fprintd : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips rather than fails where the private bus or the mock could not be set up.
        if (!bus->ready())
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    }
    // Some tests stop the mock themselves; TearDown stops whatever is still running.
    void TearDown() override { stop_process(mock); }

    void start(const std::string& parameters) {
        // The mock creates this file once it is up; an old copy is removed first so the wait sees
        // only this run's file.
        const std::string ready = dir.file("ready");
        std::filesystem::remove(ready);
        // PARAMETERS is pasted after the ready entry inside one JSON object, so callers begin it
        // with a comma; an empty string keeps the template's defaults.
        mock = spawn_process({"/usr/bin/python3", "-m", "dbusmock", "--system", "-t", FPRINTD_TEMPLATE, "-l",
                              dir.file("calls"), "-p", "{\"ready\": \"" + ready + "\"" + parameters + "}"});
        ASSERT_TRUE(wait_for_file(ready)) << "the mock did not start";
    }

    // The device methods called, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> names;
        std::istringstream log(read_file(dir.file("calls")));
        std::string time, name;
        std::string rest;
        // Each log line starts with a time and a method name; getline then drops the rest of the
        // line.
        while (log >> time >> name) {
            if (name != "emit") // the mock's own signals
                names.push_back(name);
            std::getline(log, rest);
        }
        return names;
    }

    TempDir dir;
    int mock = -1;
    // Built with its default timeout; tests that need a short one make their own authenticator.
    FprintdAuthenticator auth;
    const std::string reason = "Authenticate to access sensitive data";
};

TEST_F(Fprintd, AvailableWithAnEnrolledFinger) {
    start("");
    EXPECT_TRUE(auth.available());
}

TEST_F(Fprintd, NotAvailableWithoutFingersOrDaemon) {
    // An empty finger list must make the reader unavailable; once the mock is stopped the daemon
    // is gone, and evaluate must refuse instead of waiting.
    start(", \"fingers\": []");
    EXPECT_FALSE(auth.available());
    stop_process(mock);
    EXPECT_FALSE(auth.available());
    EXPECT_FALSE(auth.evaluate(reason).accepted);
}

TEST_F(Fprintd, MatchClaimsVerifiesAndReleases) {
    start(", \"result\": \"verify-match\"");
    EXPECT_TRUE(auth.evaluate(reason).accepted);
    // A successful check still stops verification and releases the device it claimed.
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetDefaultDevice", "Claim", "VerifyStart", "VerifyStop",
                                                 "Release"}));
}

TEST_F(Fprintd, NoMatchFails) {
    start(", \"result\": \"verify-no-match\"");
    EXPECT_EQ(auth.evaluate(reason), (Verdict{false, "the fingerprint was not accepted"}));
    // The device is released even when the finger is refused.
    EXPECT_EQ(calls().back(), "Release");
}

TEST_F(Fprintd, CancelInThePromptEndsTheWait) {
    start(", \"result\": \"\"");
    auto shown = std::make_shared<ShownBox>();
    // Presses Cancel in the next dialog shown and records that dialog's text and buttons into
    // shown.
    answer_next_dialog("Cancel", shown);
    EXPECT_EQ(auth.evaluate(reason), (Verdict{false, "the fingerprint check was cancelled"}));
    ASSERT_TRUE(shown->seen);
    EXPECT_NE(shown->text.find(reason), std::string::npos);
    // The prompt offers only Cancel and quotes the reason passed to evaluate.
    EXPECT_EQ(shown->buttons, std::vector<std::string>{"Cancel"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetDefaultDevice", "Claim", "VerifyStart", "VerifyStop",
                                                 "Release"}));
}

// Every check ends by itself, in the window and on the terminal alike: the prompt closes.
TEST_F(Fprintd, AServiceThatDiesOrAReaderThatStaysSilentEndsTheCheck) {
    const std::string gone = "the fingerprint service (fprintd) left the system bus during the check";
    const std::string silent = "the fingerprint reader did not answer for 500 milliseconds";
    // Each case holds the mock parameters, the reason expected back and the device calls expected
    // in the log.
    const struct {
        const char* name;
        std::string parameters;
        std::string why;
        std::vector<std::string> calls;
    } cases[] = {
        {"killed mid-check",
         ", \"result\": \"\", \"vanish\": true",
         gone,
         {"GetDefaultDevice", "Claim", "VerifyStart"}},
        {"silent",
         ", \"result\": \"\"",
         silent,
         {"GetDefaultDevice", "Claim", "VerifyStart", "VerifyStop", "Release"}},
    };
    // Both authenticators get a 500 ms limit, matching the silent case's message.
    FprintdAuthenticator window(std::chrono::milliseconds(500));
    ConsoleAuthenticator console(std::chrono::milliseconds(500));
    // Each case runs against both the window and the terminal authenticator, with a fresh mock
    // every time.
    for (const auto& c : cases) {
        for (Authenticator* auth :
             {static_cast<Authenticator*>(&window), static_cast<Authenticator*>(&console)}) {
            SCOPED_TRACE(std::string(c.name) + (auth == &window ? " in the window" : " on the terminal"));
            start(c.parameters);
            EXPECT_EQ(auth->evaluate(reason), (Verdict{false, c.why}));
            // When the service vanishes mid-check, the log ends at VerifyStart: no stop or release
            // reaches it.
            EXPECT_EQ(calls(), c.calls);
            // No modal prompt may be left open once the check has ended.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            stop_process(mock);
        }
    }
}

// Statuses that ask for another touch show the reader is there: they are no silence.
TEST_F(Fprintd, AReaderThatKeepsTalkingIsWaitedFor) {
    // Four retries 300 ms apart take 1200 ms in all, more than the 1000 ms limit, so acceptance
    // shows that each status restarts the wait.
    start(", \"result\": \"verify-match\", \"retries\": 4, \"retry_ms\": 300");
    ConsoleAuthenticator console(std::chrono::milliseconds(1000));
    EXPECT_TRUE(console.evaluate(reason).accepted);
}

TEST_F(Fprintd, CtrlCOnTheTerminalGivesUpAndReleasesTheReader) {
    start(", \"result\": \"\"");
    ConsoleAuthenticator console;
    // Pressed once the check waits: the reader has been asked to verify.
    QTimer press;
    // The timer can fire only while evaluate runs Qt's event loop; it polls the log every 20 ms
    // until the reader has been asked to verify.
    QObject::connect(&press, &QTimer::timeout, [&] {
        const std::vector<std::string> made = calls();
        if (!made.empty() && made.back() == "VerifyStart") {
            press.stop();
            // The timer is stopped before SIGINT is raised, so the signal is sent only once.
            kill(getpid(), SIGINT);
        }
    });
    press.start(20);
    EXPECT_EQ(console.evaluate(reason), (Verdict{false, "the fingerprint check was interrupted (Ctrl+C)"}));
    // Interrupting still stops verification and releases the reader.
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetDefaultDevice", "Claim", "VerifyStart", "VerifyStop",
                                                 "Release"}));
    struct sigaction now = {};
    // Reads the current SIGINT action without changing it.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL); // Ctrl+C ends the program again afterwards
}

} // namespace
} // namespace tessaroll::testing
