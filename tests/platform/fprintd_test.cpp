// Fingerprint authentication against a mock fprintd on a private bus standing in for the system bus.

#include "modal_driver.h"
#include "platform/qt/fprintd_authenticator.h"

#include "child_process.h"
#include "private_bus.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaroll::testing {
namespace {

// fprintd lives on the system bus.
auto* const bus =
    static_cast<PrivateBus*>(::testing::AddGlobalTestEnvironment(new PrivateBus("DBUS_SYSTEM_BUS_ADDRESS")));

class Fprintd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus->ready())
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    }
    void TearDown() override { stop_process(mock); }

    void start(const std::string& parameters) {
        const std::string ready = dir.file("ready");
        std::filesystem::remove(ready);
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
        while (log >> time >> name) {
            if (name != "emit") // the mock's own signals
                names.push_back(name);
            std::getline(log, rest);
        }
        return names;
    }

    TempDir dir;
    int mock = -1;
    FprintdAuthenticator auth;
};

TEST_F(Fprintd, AvailableWithAnEnrolledFinger) {
    start("");
    EXPECT_TRUE(auth.available());
}

TEST_F(Fprintd, NotAvailableWithoutFingersOrDaemon) {
    start(", \"fingers\": []");
    EXPECT_FALSE(auth.available());
    stop_process(mock);
    EXPECT_FALSE(auth.available());
    EXPECT_FALSE(auth.evaluate("Authenticate to access sensitive data"));
}

TEST_F(Fprintd, MatchClaimsVerifiesAndReleases) {
    start(", \"result\": \"verify-match\"");
    EXPECT_TRUE(auth.evaluate("Authenticate to access sensitive data"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetDefaultDevice", "Claim", "VerifyStart", "VerifyStop",
                                                 "Release"}));
}

TEST_F(Fprintd, NoMatchFails) {
    start(", \"result\": \"verify-no-match\"");
    EXPECT_FALSE(auth.evaluate("Authenticate to access sensitive data"));
    EXPECT_EQ(calls().back(), "Release");
}

TEST_F(Fprintd, CancelInThePromptEndsTheWait) {
    start(", \"result\": \"\"");
    auto shown = std::make_shared<ShownBox>();
    answer_next_dialog("Cancel", shown);
    EXPECT_FALSE(auth.evaluate("Authenticate to access sensitive data"));
    ASSERT_TRUE(shown->seen);
    EXPECT_NE(shown->text.find("Authenticate to access sensitive data"), std::string::npos);
    EXPECT_EQ(shown->buttons, std::vector<std::string>{"Cancel"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetDefaultDevice", "Claim", "VerifyStart", "VerifyStop",
                                                 "Release"}));
}

} // namespace
} // namespace tessaroll::testing
