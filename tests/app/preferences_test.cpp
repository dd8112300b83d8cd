// The Touch ID preference: first run, a missing key, and the menu item's switch.

#include "app/preferences.h"
#include "platform/touch_id_gate.h"

#include "platform/qt/qt_settings.h"
#include "ui/main_window.h"
#include "ui/menus.h"
#include "ui_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <tuple>

namespace tessaroll::testing {
namespace {

// With no file, the first read succeeds with false and writes TouchID=0.
TEST(TouchIdPreference, FirstRunWritesOffAndAMissingKeyReadsOff) {
    TempDir dir;
    const std::string path = dir.file("com.ovel.Tessaroll.conf");
    {
        // Scoped so that settings is gone before the file is read.
        QtSettings settings(path);
        const Outcome<bool> first_run = read_touch_id_preference(settings);
        EXPECT_TRUE(first_run);
        EXPECT_FALSE(first_run.value());
        EXPECT_TRUE(settings.exists());
    }
    EXPECT_NE(read_file(path).find("TouchID=0"), std::string::npos);

    // A file without the key reads as off and is left byte for byte as it was.
    write_file(path, "[General]\nSomethingElse=1\n");
    QtSettings settings(path);
    EXPECT_FALSE(read_touch_id_preference(settings).value());
    EXPECT_EQ(read_file(path), "[General]\nSomethingElse=1\n"); // read, not rewritten
}

// Start-up reads the file as the command line does; what it cannot read keeps the gate on, in the log,
// a FIFO where the file should be included.
TEST(TouchIdPreference, HandWrittenValuesAndAFifoInsteadOfTheFile) {
    TempDir dir;
    const std::string path = dir.file("com.ovel.Tessaroll.conf");
    const std::string stays_on = "tessaroll: TouchID=maybe in " + path +
                                 " is not understood (0, 1, true, false, yes, no, on, off): the fingerprint "
                                 "check stays on\n";
    // Each value a different length from the one before: QSettings keeps a file it read in a cache
    // and reads it again only when its size or time changed, and one millisecond can hold two writes.
    const std::tuple<const char*, bool, std::string> cases[] = {
        {"on", true, ""}, {"true", true, ""}, {"No", false, ""}, {"maybe", true, stays_on}};
    // Each case writes the value, reads it through a fresh QtSettings and checks the value and the
    // log; mixed case such as "No" is accepted, and only the unknown value logs.
    for (const auto& [value, on, logged] : cases) {
        write_file(path, std::string("[General]\nTouchID=") + value + "\n");
        QtSettings settings(path);
        std::ostringstream log;
        const Outcome<bool> read = read_touch_id_preference(settings, log);
        EXPECT_TRUE(read) << value;
        EXPECT_EQ(read.value(), on) << value;
        EXPECT_EQ(log.str(), logged) << value;
    }

    // The file is swapped for a FIFO: the read returns, keeps the gate on, logs why, and leaves
    // the FIFO in place.
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::ostringstream log;
    QtSettings settings(path);
    const Outcome<bool> read = read_touch_id_preference(settings, log);
    EXPECT_TRUE(read); // nothing written, so nothing to tell in a box
    EXPECT_TRUE(read.value());
    EXPECT_EQ(log.str(),
              "tessaroll: the preferences file " + path + " is a FIFO: the fingerprint check stays on\n");
    EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);
}

// A plain file where the folder should be makes the first-run write fail: the outcome is failed,
// the value off, and the box names the full path, ending in a newline.
TEST(TouchIdPreference, AFileThatCannotBeWrittenIsToldAndReadsOff) {
    TempDir dir;
    write_file(dir.file("config"), "a file where the folder should be");
    QtSettings settings(dir.file("config") + "/com.ovel.Tessaroll.conf");
    const Outcome<bool> first_run = read_touch_id_preference(settings);
    EXPECT_EQ(first_run.kind(), OutcomeKind::failed);
    EXPECT_FALSE(first_run.value());
    EXPECT_EQ(first_run.message(), (Message{.title = "Error!",
                                            .text = "The preference could not be saved in " +
                                                    dir.file("config") + "/com.ovel.Tessaroll.conf\n",
                                            .kind = MessageKind::failure}));
}

// The Housekeeping menu is built so that check_mark can read the item's tick; a missing item fails
// the test.
class TouchIdItem : public UiTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(build_main_window(ui));
        build_menus(ui);
    }
    bool check_mark() const {
        for (const MenuEntry& e : menu_entries(controls, menus::Housekeeping))
            if (e.command == commands::UseTouchId)
                return e.checked;
        ADD_FAILURE() << "no Touch ID item";
        return false;
    }
};

// Switching on asks no authentication and saves 1 with one sync.
TEST_F(TouchIdItem, OnNeedsNoAuthenticationOffNeedsOne) {
    toggle_touch_id_preference(ui);
    EXPECT_TRUE(state.touch_id);
    EXPECT_TRUE(check_mark());
    EXPECT_EQ(fake.settings.values.at("TouchID"), 1);
    EXPECT_EQ(fake.settings.syncs, 1);
    EXPECT_TRUE(fake.auth.reasons.empty());

    // A refused authentication leaves the preference on and saves nothing, as the unchanged sync
    // count shows.
    fake.auth.answers = {false};
    toggle_touch_id_preference(ui);
    EXPECT_TRUE(state.touch_id);
    EXPECT_TRUE(check_mark());
    EXPECT_EQ(fake.settings.syncs, 1);

    // Once accepted, the switch goes off and saves 0; both attempts to switch off asked with the
    // same reason.
    fake.auth.answers = {true};
    toggle_touch_id_preference(ui);
    EXPECT_FALSE(state.touch_id);
    EXPECT_FALSE(check_mark());
    EXPECT_EQ(fake.settings.values.at("TouchID"), 0);
    EXPECT_EQ(fake.auth.reasons, (std::vector<std::string>{"Authenticate to access sensitive data",
                                                           "Authenticate to access sensitive data"}));
    EXPECT_TRUE(fake.messages.shown.empty());
}

TEST_F(TouchIdItem, ASwitchThatCannotBeSavedIsToldAndHoldsForThisRun) {
    // With the fake settings unwritable, the switch still holds in memory and in the menu, and one
    // stop box tells where saving failed.
    fake.settings.writable = false;
    toggle_touch_id_preference(ui);
    EXPECT_TRUE(state.touch_id);
    EXPECT_TRUE(check_mark());
    EXPECT_EQ(fake.messages.shown, (std::vector<ShownMessage>{{"Error!",
                                                               "The preference could not be saved in "
                                                               "/home/jane/.config/com.ovel.Tessaroll.conf\n",
                                                               IconKind::stop}}));
}

// A value written and synced by one QtSettings is read as on by a fresh one on the same file.
TEST(TouchIdPreference, AFlipPersistsIntoTheNextRun) {
    TempDir dir;
    const std::string path = dir.file("com.ovel.Tessaroll.conf");
    {
        QtSettings settings(path);
        EXPECT_FALSE(read_touch_id_preference(settings).value());
        settings.write_int(touch_id_key, 1);
        EXPECT_TRUE(settings.sync());
    }
    QtSettings next_run(path);
    EXPECT_TRUE(read_touch_id_preference(next_run).value());
}

} // namespace
} // namespace tessaroll::testing
