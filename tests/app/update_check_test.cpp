/*
 * Runs the update check end to end. evaluate_version_file turns a version file's text into an
 * event and updates UpdateState. check_for_update and fetch_version_file fetch that file from a
 * LoopbackServer under FetchLimits, and BackgroundUpdateCheck fetches on its own and signals when
 * the file arrives. The handlers for each event are driven through a FakePlatform that records
 * dialogs, sounds and opened addresses. Each UpdateCheck test shares one UpdateState across its
 * calls, so what an earlier call announced changes what a later one returns. The about box and the
 * user guide lookup are checked the same way.
 */
#include "app/about_box.h"
#include "app/background_update_check.h"
#include "app/update_check.h"
#include "app/user_guide.h"
#include "build_config.h"

#include "fake_platform.h"
#include "loopback_server.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <unistd.h>

namespace tessaroll {
namespace {

// The version built; 1.02 and 2.0 below stand for any other.
const std::string our_version = app_version;

using testing::FakePlatform;
using testing::LoopbackServer;

class UpdateCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // A proxy from the environment must not see loopback requests.
        ::setenv("no_proxy", "*", 1);
        ::setenv("NO_PROXY", "*", 1);
    }

    LoopbackServer server;
    // Kept across every call in a test: once a version is in announced_version, reading it again
    // is no longer news.
    UpdateState state;
    FakePlatform fake;
    // The last field caps the body in bytes, as OversizedBodyIsAbandoned shows with 1000 against a
    // 2015-byte body; the first two are time limits, given in seconds as the comment above
    // EndingTheSilentCheckCancelsAFetchStillWaiting shows.
    FetchLimits quick{5, 1, 1024 * 1024};
};

struct ParseCase {
    const char* name;
    std::string body;
    bool report_when_current;
    // 0 when nothing is to be reported, otherwise up_to_date_event or update_available_event.
    int event;
    std::string announced;
    std::string notes;
};

TEST(VersionFile, IsReadAsTheCheckDescribes) {
    // Each case starts from a fresh UpdateState, so the announced version starts empty. E.g.
    // "Tessaroll 2.0\nOne\n\n   \nTwo\n" yields 2.0 with notes "One\nTwo\n", as the empty and
    // space-only lines drop out. In the carriage-return case the version read is our_version plus
    // \r, which differs from our_version and so is announced. A bare "Tessaroll" reads as an empty
    // version, equal to the empty state, so it reports only on request. Any different number
    // counts, as 0.9 shows, and a body not read as a version file gives 0 even on request.
    const ParseCase cases[] = {
        {"same version, silent", "Tessaroll " + our_version + "\n", false, 0, "", ""},
        {"same version on request", "Tessaroll " + our_version + "\nA note\n", true, up_to_date_event, "",
         ""},
        {"other version", "Tessaroll 1.02\nFixes\n", false, update_available_event, "1.02", "Fixes\n"},
        {"empty and space-only note lines dropped", "Tessaroll 2.0\nOne\n\n   \nTwo\n", false,
         update_available_event, "2.0", "One\nTwo\n"},
        {"spaces trimmed, tabs kept", "  Tessaroll 2.0  \n  \tTabbed  \n", false, update_available_event,
         "2.0", "\tTabbed\n"},
        {"carriage returns stay part of the line", "Tessaroll " + our_version + "\r\nNote\r\n", false,
         update_available_event, our_version + "\r", "Note\r\n"},
        {"text after a further space ignored", "Tessaroll 2.0 beta\n", false, update_available_event, "2.0",
         ""},
        {"nothing after the name", "Tessaroll", false, 0, "", ""},
        {"nothing after the name, on request", "Tessaroll\n", true, up_to_date_event, "", ""},
        {"a tab is no separator", "Tessaroll\t2.0\n", true, up_to_date_event, "", ""},
        {"name glued to more text", "TessarollPro 2.0\n", false, update_available_event, "2.0", ""},
        {"byte-order mark", "\xEF\xBB\xBFTessaroll 2.0\n", true, 0, "", ""},
        {"other product", "Pellon 2.0\n", true, 0, "", ""},
        {"lower case name", "tessaroll 2.0\n", true, 0, "", ""},
        {"empty body", "", true, 0, "", ""},
        {"stops at a NUL byte", std::string("Tessaroll 2.0\nOne\0Two\n", 22), false, update_available_event,
         "2.0", "One\n"},
        {"not UTF-8", "Tessaroll 2.0\n\xFF\xFE\n", true, 0, "", ""},
        {"lower number still announced", "Tessaroll 0.9\n", false, update_available_event, "0.9", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateState state;
        EXPECT_EQ(evaluate_version_file(state, c.body, c.report_when_current), c.event);
        EXPECT_EQ(state.announced_version, c.announced);
        EXPECT_EQ(state.release_notes, c.notes);
    }
}

TEST(VersionFile, AnAnnouncedVersionCountsAsKnown) {
    UpdateState state;
    ASSERT_EQ(evaluate_version_file(state, "Tessaroll 2.0\nFirst\n", false), update_available_event);
    // 2.0 is already announced, so 0 comes back and the notes stay "First\n" rather than becoming
    // "Second\n"; asked on request it is up_to_date_event.
    EXPECT_EQ(evaluate_version_file(state, "Tessaroll 2.0\nSecond\n", false), 0);
    EXPECT_EQ(evaluate_version_file(state, "Tessaroll 2.0\n", true), up_to_date_event);
    EXPECT_EQ(state.release_notes, "First\n");
    // Once something is announced, an empty version is new again.
    EXPECT_EQ(evaluate_version_file(state, "Tessaroll\n", false), update_available_event);
    EXPECT_EQ(state.announced_version, "");
}

TEST(VersionFile, AddressCanBeOverridden) {
    ::unsetenv("TESSAROLL_VERSION_URL");
    // The variable replaces version_file_address only when set and not empty; an empty value falls
    // back to the default, and it is unset at the end so later tests see the default.
    EXPECT_EQ(version_file_url(), version_file_address);
    ::setenv("TESSAROLL_VERSION_URL", "", 1);
    EXPECT_EQ(version_file_url(), version_file_address);
    ::setenv("TESSAROLL_VERSION_URL", "http://127.0.0.1:1/v.txt", 1);
    EXPECT_EQ(version_file_url(), "http://127.0.0.1:1/v.txt");
    ::unsetenv("TESSAROLL_VERSION_URL");
}

TEST_F(UpdateCheck, ServedVersionFiles) {
    server.answer_ok("/same", "Tessaroll " + our_version + "\nNothing new\n");
    server.answer_ok("/other", "Tessaroll 1.02\n\nBetter import\n  \nFaster search\n");
    server.answer_ok("/bare", "Tessaroll");
    server.answer_ok("/bom", "\xEF\xBB\xBFTessaroll 1.02\n");

    // The same version and the bare name both count as current, so they report only when asked;
    // the byte-order-mark file is not read at all and gives 0 even when asked.
    EXPECT_EQ(check_for_update(state, false, server.url("/same"), quick), 0);
    EXPECT_EQ(check_for_update(state, true, server.url("/same"), quick), up_to_date_event);
    EXPECT_EQ(check_for_update(state, false, server.url("/bare"), quick), 0);
    EXPECT_EQ(check_for_update(state, true, server.url("/bare"), quick), up_to_date_event);
    EXPECT_EQ(check_for_update(state, true, server.url("/bom"), quick), 0);
    EXPECT_EQ(state.announced_version, "");

    EXPECT_EQ(check_for_update(state, false, server.url("/other"), quick), update_available_event);
    EXPECT_EQ(state.announced_version, "1.02");
    EXPECT_EQ(state.release_notes, "Better import\nFaster search\n");

    // The first request recorded is the /same fetch, which must be an HTTP/1.1 GET carrying
    // exactly this User-Agent line.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.front().find("GET /same HTTP/1.1"), std::string::npos);
    EXPECT_NE(requests.front().find("User-Agent: Mozilla/5.0 Gecko/41.0 Firefox/41.0\r\n"),
              std::string::npos);
}

TEST_F(UpdateCheck, ErrorPagesAreIgnoredWhateverTheirStatus) {
    server.answer("/missing", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"
                              "<html><body>Not here</body></html>");
    // The status code is not examined: a version file on an error status still counts.
    server.answer("/odd", "HTTP/1.0 500 Oops\r\n\r\nTessaroll 3.0\n");
    // The 404 page gives 0 even on request because its body is no version file, not because of its
    // status.
    EXPECT_EQ(check_for_update(state, true, server.url("/missing"), quick), 0);
    EXPECT_EQ(check_for_update(state, true, server.url("/odd"), quick), update_available_event);
}

TEST_F(UpdateCheck, RedirectsAreFollowedOverHttpOnly) {
    server.answer_ok("/v2", "Tessaroll 2.0\n");
    server.answer("/moved", "HTTP/1.0 302 Found\r\nLocation: /v2\r\nContent-Length: 0\r\n\r\n");
    server.answer("/to-file", "HTTP/1.0 302 Found\r\nLocation: file:///etc/hostname\r\n\r\n");
    server.answer("/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");

    // A redirect to a file: address and one to itself both end with no result, 0 rather than
    // up_to_date_event; the relative Location /v2 on the same server is followed and read.
    EXPECT_EQ(check_for_update(state, true, server.url("/to-file"), quick), 0);
    EXPECT_EQ(check_for_update(state, true, server.url("/loop"), quick), 0);
    EXPECT_EQ(check_for_update(state, true, server.url("/moved"), quick), update_available_event);
    EXPECT_EQ(state.announced_version, "2.0");
}

TEST_F(UpdateCheck, StalledTransferIsAbandoned) {
    // The server sends part of a body and then stops; the check gives up within quick's time
    // limits, reports nothing and leaves the state untouched.
    server.stall("/stall", "Tessaroll 9");
    EXPECT_EQ(check_for_update(state, true, server.url("/stall"), quick), 0);
    EXPECT_EQ(state.announced_version, "");
}

TEST_F(UpdateCheck, TheSilentCheckArrivesOnItsOwnAndItsFileIsEvaluatedOnce) {
    server.answer_ok("/v", "Tessaroll 9.9\nFaster\n");
    // The callback fulfils the promise when the file has arrived, so the wait needs no polling;
    // the second evaluation returns 0 because the arrived file is taken by the first.
    std::promise<void> arrived;
    BackgroundUpdateCheck check([&arrived] { arrived.set_value(); }, server.url("/v"), quick);
    arrived.get_future().wait();
    EXPECT_EQ(evaluate_arrived_version_file(check, state), update_available_event);
    EXPECT_EQ(state.announced_version, "9.9");
    EXPECT_EQ(evaluate_arrived_version_file(check, state), 0) << "taken once";
}

// A server that takes the request and never answers: ending the check ends the wait at once (a
// check that waited for its 10-minute limits would time this test out).
TEST_F(UpdateCheck, EndingTheSilentCheckCancelsAFetchStillWaiting) {
    server.stall("/silent", "");
    std::atomic<bool> arrived = false;
    {
        BackgroundUpdateCheck check([&arrived] { arrived = true; }, server.url("/silent"), {600, 600, 1024});
        // Wait until the server holds the request, so that leaving the block destroys the check
        // mid-fetch; the callback must then never run.
        while (server.requests().empty())
            std::this_thread::yield();
    }
    EXPECT_FALSE(arrived);
}

TEST_F(UpdateCheck, OversizedBodyIsAbandoned) {
    // 2015 bytes: 14 for the first line, 2000 x's and a newline, over small's 1000-byte cap but
    // within quick's 1 MiB.
    const std::string body = "Tessaroll 2.0\n" + std::string(2000, 'x') + "\n";
    server.answer_ok("/big", body);
    // Sent without Content-Length, so the size is known only as the body is read; it must still be
    // refused.
    server.answer("/big-unsized", "HTTP/1.0 200 OK\r\n\r\n" + body);
    const FetchLimits small{5, 1, 1000};
    EXPECT_EQ(check_for_update(state, true, server.url("/big"), small), 0);
    EXPECT_EQ(check_for_update(state, true, server.url("/big-unsized"), small), 0);
    EXPECT_EQ(check_for_update(state, true, server.url("/big"), quick), update_available_event);
}

TEST_F(UpdateCheck, ClosedPortEndsSilently) {
    // Nothing listens on this port: the fetch returns an empty optional, and the check gives 0
    // even on request instead of failing.
    const std::string url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/version.txt";
    EXPECT_FALSE(fetch_version_file(url, quick).has_value());
    EXPECT_EQ(check_for_update(state, true, url, quick), 0);
}

TEST_F(UpdateCheck, DownloadNowKeepsTheVersionKnown) {
    server.answer_ok("/v", "Tessaroll 1.02\nNew icons\n\nFixes\n");
    ASSERT_EQ(check_for_update(state, false, server.url("/v"), quick), update_available_event);

    // alert_answers queues the answer to the next alert, 1 picking the first button, Download Now.
    fake.messages.alert_answers = {1};
    handle_update_available(state, fake.messages, fake.services);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].title, "A new version is available!");
    // The notes follow \n\r after the two version lines; the empty line between New icons and
    // Fixes is dropped.
    EXPECT_EQ(fake.messages.shown[0].text,
              "The latest Tessaroll is 1.02\nYou have version " + our_version + "\n\rNew icons\nFixes\n\n");
    EXPECT_EQ(fake.messages.alert_buttons[0], (std::vector<std::string>{"Download Now", "No Thanks!", "1"}));
    EXPECT_EQ(fake.services.sounds, std::vector<Sound>{Sound::notice});
    EXPECT_EQ(fake.services.brought_to_front, 1);
    EXPECT_EQ(fake.services.opened_urls, std::vector<std::string>{download_address});

    // Asked again, the same version is the latest one known.
    ASSERT_EQ(check_for_update(state, true, server.url("/v"), quick), up_to_date_event);
    fake.messages.alert_answers = {1};
    handle_up_to_date(fake.messages, fake.services);
    ASSERT_EQ(fake.messages.shown.size(), 2u);
    EXPECT_EQ(fake.messages.shown[1].title, "Tessaroll");
    EXPECT_EQ(fake.messages.shown[1].text, "You have the latest version " + our_version + "!\n");
    EXPECT_EQ(fake.messages.alert_buttons[1], (std::vector<std::string>{"Ok", "", "1"}));
    EXPECT_EQ(fake.services.brought_to_front, 2);
    // The up-to-date dialog brings the window forward but plays no sound, so the single notice
    // stays the only one.
    EXPECT_EQ(fake.services.sounds.size(), 1u);
}

TEST_F(UpdateCheck, NoThanksAnnouncesTheVersionAgain) {
    server.answer_ok("/v", "Tessaroll 1.02\n");
    ASSERT_EQ(check_for_update(state, false, server.url("/v"), quick), update_available_event);
    // Answer 2 picks No Thanks!: the announced version goes back to our_version, nothing is
    // opened, and with no notes the text ends in \n\r\n.
    fake.messages.alert_answers = {2};
    handle_update_available(state, fake.messages, fake.services);
    EXPECT_EQ(state.announced_version, our_version);
    EXPECT_TRUE(fake.services.opened_urls.empty());
    EXPECT_EQ(fake.messages.shown[0].text,
              "The latest Tessaroll is 1.02\nYou have version " + our_version + "\n\r\n");

    // With 1.02 no longer announced, the same file counts as new again even on request.
    EXPECT_EQ(check_for_update(state, true, server.url("/v"), quick), update_available_event);
    EXPECT_EQ(state.announced_version, "1.02");
}

TEST(AboutBox, ShowsVersionProcessorAndCredits) {
    FakePlatform fake;
    // The first call gets 2 (Ok) and opens nothing; the second gets 1 (See My Other Apps) and
    // opens other_apps_address.
    fake.messages.alert_answers = {2, 1};
    show_about_box(fake.messages, fake.services);
    ASSERT_EQ(fake.messages.shown.size(), 1u);
#if defined(__x86_64__)
    // The title names the processor the test was built for; on other processors the title goes
    // unchecked.
    EXPECT_EQ(fake.messages.shown[0].title, "Tessaroll " + our_version + "\n(Intel)");
#elif defined(__aarch64__)
    EXPECT_EQ(fake.messages.shown[0].title, "Tessaroll " + our_version + "\n(ARM64)");
#endif
    const std::string opening = "A app license manager for macOS\nmade with great angst\n\r";
    // Only the opening is fixed; the credits after it just have to be present.
    EXPECT_EQ(fake.messages.shown[0].text.substr(0, opening.size()), opening);
    EXPECT_GT(fake.messages.shown[0].text.size(), opening.size());
    EXPECT_EQ(fake.messages.alert_buttons[0], (std::vector<std::string>{"See My Other Apps", "Ok", "2"}));
    EXPECT_TRUE(fake.services.opened_urls.empty());
    EXPECT_EQ(fake.services.brought_to_front, 1);

    show_about_box(fake.messages, fake.services);
    EXPECT_EQ(fake.services.opened_urls, std::vector<std::string>{other_apps_address});
}

TEST(UserGuide, FoundWhereInstalledOrBuilt) {
    testing::TempDir dir;
    namespace fs = std::filesystem;
    // The space checks that the path is percent-encoded in the URL, as %20.
    const fs::path prefix = dir.path() / "my apps";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/tessaroll");
    testing::write_file((prefix / "share/tessaroll/user-guide.html").string(), "<html></html>");
    // canonical resolves any links in the temporary folder's path, since the URL is expected to
    // carry the resolved path.
    const std::string expected =
        "file://" + fs::canonical(dir.path()).string() + "/my%20apps/share/tessaroll/user-guide.html";
    // From prefix/bin the guide is looked for in prefix/share/tessaroll.
    EXPECT_EQ(user_guide_url((prefix / "bin").string()), expected);

    FakePlatform fake;
    open_user_guide(fake.services, (prefix / "bin").string());
    EXPECT_EQ(fake.services.opened_urls, std::vector<std::string>{expected});

    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    // With no guide beside it, the result is not a file: URL.
    EXPECT_EQ(user_guide_url(elsewhere.string()).rfind("file://", 0), std::string::npos);
}

TEST(UserGuide, ShipsWithTheBuild) {
    // On Linux, /proc/self/exe links to this test binary; the guide must be found from the folder
    // it was built in.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const std::string url = user_guide_url(self);
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    const std::string html = testing::read_file(url.substr(7));
    EXPECT_NE(html.find("<html"), std::string::npos);
}

} // namespace
} // namespace tessaroll
