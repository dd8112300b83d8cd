// Message boxes, file dialogs, settings and sounds of the Qt platform.

#include "modal_driver.h"
#include "platform/qt/qt_messages.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_settings.h"
#include "platform/touch_id_gate.h"

#include "temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QMimeData>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

namespace tessaroll::testing {
namespace {

// Runs one box per icon kind, each answered with OK. The expected text has the carriage return
// after the first line turned into a second line break and the trailing newline dropped, while the
// title and the single OK button pass through unchanged.
TEST(QtMessageBoxes, IconsTitlesAndTexts) {
    // Pairs an icon kind with the name the driver reports for it; the name also labels a failing
    // iteration.
    struct Case {
        IconKind icon;
        const char* name;
    };
    QtMessages messages;
    for (const Case& c : {Case{IconKind::stop, "stop"}, Case{IconKind::caution, "caution"},
                          Case{IconKind::note, "note"}, Case{IconKind::app, "app"}}) {
        // A fresh record per case, so fields filled by an earlier case cannot make this one pass.
        auto shown = std::make_shared<ShownBox>();
        // The driver is armed before show_message opens the box; it presses OK and fills shown
        // with what the box held.
        answer_next_message_box("OK", shown);
        messages.show_message("Error!", "Line one\n\rLine two\n", c.icon);
        // ASSERT rather than EXPECT: if no box was seen, the field checks below would only compare
        // empty values.
        ASSERT_TRUE(shown->seen) << c.name;
        EXPECT_EQ(shown->icon, c.name);
        EXPECT_EQ(shown->title, "Error!");
        EXPECT_EQ(shown->text, "Line one\n\nLine two");
        EXPECT_EQ(shown->buttons, std::vector<std::string>{"OK"});
    }
}

TEST(QtMessageBoxes, QuestionsGoOnOnlyOnYes) {
    QtMessages messages;
    auto shown = std::make_shared<ShownBox>();
    answer_next_message_box("Yes", shown);
    // Pressing Yes makes ask_yes_no return true, and the box must carry exactly two buttons.
    EXPECT_TRUE(messages.ask_yes_no("Confirmation", "Sure?\n", IconKind::caution));
    EXPECT_EQ(shown->icon, "caution");
    EXPECT_EQ(shown->buttons.size(), 2u);
    // Nothing of the second box is inspected, so no record is passed; pressing No must give false.
    answer_next_message_box("No", nullptr);
    EXPECT_FALSE(messages.ask_yes_no("Confirmation", "Sure?\n", IconKind::caution));
}

TEST(QtMessageBoxes, AlertWithButtonsAnswersByNumber) {
    QtMessages messages;
    auto shown = std::make_shared<ShownBox>();
    answer_next_message_box("Download", shown);
    // The returned number is the 1-based position of the pressed label among the arguments, and
    // the third argument picks which label is the default: here 1, so "Download".
    EXPECT_EQ(messages.alert_with_buttons("Update", "Version 1.04 is out.\n", 1, "Download", "No Thanks!"),
              1);
    EXPECT_EQ(shown->default_button, "Download");
    EXPECT_EQ(shown->buttons.size(), 2u);

    shown = std::make_shared<ShownBox>();
    answer_next_message_box("No Thanks!", shown);
    // Default 2 makes the second label the default, and pressing that label returns 2.
    EXPECT_EQ(messages.alert_with_buttons("Update", "Version 1.04 is out.\n", 2, "Download", "No Thanks!"),
              2);
    EXPECT_EQ(shown->default_button, "No Thanks!");

    shown = std::make_shared<ShownBox>();
    answer_next_message_box("OK", shown);
    // An empty second label leaves a box with the first button only.
    EXPECT_EQ(messages.alert_with_buttons("About", "Tessaroll\n", 1, "OK", ""), 1);
    EXPECT_EQ(shown->buttons, std::vector<std::string>{"OK"});
}

// Lays dialog buttons out the way one desktop does.
class DesktopButtonLayout final : public QProxyStyle {
  public:
    // layout holds a QDialogButtonBox::ButtonLayout value, kept as the int that styleHint returns.
    explicit DesktopButtonLayout(int layout) : layout_(layout) {}
    // Only the dialog button layout hint is answered here; every other hint gets QProxyStyle's own
    // answer.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonLayout)
            return layout_;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

  private:
    int layout_;
};

// Five button layouts, each with either default: pressing "Ok" must return 2 and the record must
// list the labels in argument order, so neither the layout nor the default button may change the
// numbering the caller chose.
TEST(QtMessageBoxes, AlertButtonsStandInTheirOrderOnEveryDesktop) {
    QtMessages messages;
    // The current style's name is kept so that the same style can be recreated once the loop is
    // done.
    const QString style = QApplication::style()->name();
    for (const auto layout :
         {QDialogButtonBox::WinLayout, QDialogButtonBox::MacLayout, QDialogButtonBox::KdeLayout,
          QDialogButtonBox::GnomeLayout, QDialogButtonBox::AndroidLayout}) {
        // QApplication takes ownership of each style it is given, and each proxy is replaced by
        // the next one.
        QApplication::setStyle(new DesktopButtonLayout(layout));
        for (const int default_button : {1, 2}) {
            auto shown = std::make_shared<ShownBox>();
            answer_next_message_box("Ok", shown);
            EXPECT_EQ(messages.alert_with_buttons("Tessaroll", "About\n", default_button, "See My Other Apps",
                                                  "Ok"),
                      2);
            EXPECT_EQ(shown->buttons, (std::vector<std::string>{"See My Other Apps", "Ok"}))
                << "layout " << layout;
        }
    }
    // Without this, later tests in the same process would run under the last proxy, the Android
    // layout.
    QApplication::setStyle(QStyleFactory::create(style));
}

// Covers both dialogs: a filter is shown as its label over every file, a typed name comes back
// without an extension added, a file that does not match the filter can still be opened, and an
// empty answer means no file.
TEST(QtFileDialogs, FiltersAreLabelsAndTypedNamesStayAsTyped) {
    TempDir dir;
    QtFileDialogs dialogs;
    auto shown = std::make_shared<ShownFileDialog>();
    const std::string typed = dir.file("licenses-export");
    // The answer is a name typed without ".csv"; save_file must return it exactly as typed.
    answer_next_file_dialog(typed, shown);
    EXPECT_EQ(dialogs.save_file("Export Licenses", "Licenses.csv", {{"CSV file", "*.csv"}}), typed);
    EXPECT_EQ(shown->proposed_name, "Licenses.csv");
    // The pattern shown is "*", not the given "*.csv": the label names the kind, and nothing is
    // filtered out.
    EXPECT_EQ(shown->filters, std::vector<std::string>{"CSV file (*)"});

    write_file(dir.file("scan.txt"), "not a csv");
    // A .txt file is picked under a CSV filter and is still returned.
    answer_next_file_dialog(dir.file("scan.txt"), nullptr);
    EXPECT_EQ(dialogs.open_file("Import", {{"CSV file", "*.csv"}}), dir.file("scan.txt"));

    // An empty answer is a cancelled dialog; an empty filter list is accepted too.
    answer_next_file_dialog("", nullptr);
    EXPECT_EQ(dialogs.open_file("Import", {}), "");
}

TEST(QtSettingsFile, FirstRunMissingKeyAndFlip) {
    TempDir dir;
    const std::string path = dir.file("com.ovel.Tessaroll.conf");
    {
        // This object's scope ends before the file is read again, so the reader below is a
        // separate QtSettings over the synced file.
        QtSettings settings(path);
        // Nothing exists at the path yet, as on a first run, and every key reads as nullopt.
        EXPECT_FALSE(settings.exists());
        EXPECT_EQ(settings.read_text("TouchID"), std::nullopt);
        settings.write_int("TouchID", 1);
        // sync writes the pending value to disk and reports success; only after it does exists()
        // turn true.
        EXPECT_TRUE(settings.sync());
        EXPECT_TRUE(settings.exists());
    }
    // An int that was written comes back through read_text as its decimal text.
    EXPECT_EQ(QtSettings(path).read_text("TouchID"), "1");

    // Values as the file writes them; QSettings's own quoting and lists undone.
    write_file(path, "[General]\nOther=3\nTouchID=\"true\"\nExpiryWarningDays=yes, please\n");
    QtSettings hand_edited(path);
    // A key absent from a file that exists reads as nullopt, just as it does when the file is
    // missing.
    EXPECT_EQ(hand_edited.read_text("Missing"), std::nullopt);
    EXPECT_EQ(hand_edited.read_text("TouchID"), "true");
    // Unquoted, QSettings would take the comma as a list separator; read_text must give the whole
    // value back as one text.
    EXPECT_EQ(hand_edited.read_text("ExpiryWarningDays"), "yes, please");
}

// Whatever stands at the path, reading it must not wait (a FIFO), a write must never put a file in
// its place, and a file that is there but cannot be read or understood keeps the gate closed.
TEST(QtSettingsFile, WhatCannotBeReadKeepsTheGateOnAndIsNeverWritten) {
    TempDir dir;
    // Builds a maker that writes fixed content, so plain files sit in the same table as the FIFO,
    // folder and link.
    const auto text = [](const char* content) {
        return [content](const std::string& p) { write_file(p, content); };
    };
    // name is also the file name inside dir; make creates what stands at the path; told is a piece
    // the explanation must contain.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* told;
    } cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, " is a FIFO: "},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, " is a folder: "},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         " is a device: "},
        {"invalid", text("[General]\nTouchID=@Invalid()\n"), "TouchID=(a value that cannot be read)"},
        {"variant", text("[General]\nTouchID=@Variant(garbage)\n"), "TouchID="},
        {"bare key", text("[General]\nTouchID\n"), "TouchID=(a value that cannot be read)"},
        {"two", text("[General]\nTouchID=2\n"), "TouchID=2 in "},
    };
    // Each case gets its own path in the same folder, so nothing carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        c.make(path);
        // symlink_status records the link itself rather than /dev/zero, so the later check can
        // tell whether a regular file took the link's place.
        const auto type = std::filesystem::symlink_status(path).type();
        QtSettings settings(path);
        // Every case must leave the gate on, with a single-line explanation that contains told and
        // ends with the fixed closing phrase.
        const TouchIdPreference preference = touch_id_preference(settings);
        EXPECT_TRUE(preference.on);
        EXPECT_NE(preference.not_understood.find(c.told), std::string::npos) << preference.not_understood;
        EXPECT_TRUE(preference.not_understood.ends_with("the fingerprint check stays on"));
        EXPECT_EQ(preference.not_understood.find('\n'), std::string::npos);
        // A file QSettings reads is the user's to change; anything else is never written over.
        if (c.told[0] == ' ') {
            // Only the cases whose told starts with a space get here: the FIFO, folder and device.
            // Their write must be reported as failed by sync, and the path must keep its type.
            settings.write_int("TouchID", 0);
            EXPECT_FALSE(settings.sync());
            EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
        }
    }
    // A file the user may not read, as a user who is not root meets it.
    const std::string locked = dir.file("locked");
    write_file(locked, "[General]\nTouchID=0\n");
    // Mode 0 keeps even the owner from reading the file, unless the reader is root.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // The folder is opened to others so that a child running as another user can reach the file
    // inside it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // The user change happens in a forked child, so the test process keeps its own ids.
    const pid_t child = fork();
    if (child == 0) {
        // Root reads files whatever their mode, so a root child drops its group and then its user.
        // The group must go first, since it can no longer be changed after setuid. Exit status 3
        // marks a failed drop.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        QtSettings settings(locked);
        const TouchIdPreference preference = touch_id_preference(settings);
        // The child reports only through its exit status: 0 when the gate stays on with the
        // cannot-be-read explanation, 1 otherwise. _exit skips the exit handlers and destructors
        // copied from the parent.
        _exit(preference.on && preference.not_understood.find(" cannot be read (") != std::string::npos ? 0
                                                                                                        : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Anything but a normal exit with 0 fails the test, including the 3 of a failed drop.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Only a missing file or key, or a value that says off, leaves the gate open.
TEST(QtSettingsFile, OffOnlyWhenTheFileSaysSo) {
    TempDir dir;
    const std::string path = dir.file("com.ovel.Tessaroll.conf");
    // No file at the path at all, as on a first run, leaves the gate off.
    EXPECT_FALSE(touch_id_preference(QtSettings(path)).on);
    write_file(path, "[General]\nOther=1\n");
    // A file that lacks the key leaves the gate off too.
    EXPECT_FALSE(touch_id_preference(QtSettings(path)).on);
    write_file(path, "[General]\nTouchID=false\n");
    const TouchIdPreference off = touch_id_preference(QtSettings(path));
    EXPECT_FALSE(off.on);
    // A value understood as off carries no explanation.
    EXPECT_EQ(off.not_understood, "");
}

TEST(QtSettingsFile, PathFollowsXdgConfigHome) {
    // The overwrite flag is 1, so these values replace whatever the real environment holds.
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("HOME", "/home/jane", 1);
    EXPECT_EQ(settings_path_from_environment(), "/cfg/com.ovel.Tessaroll.conf");
    setenv("XDG_CONFIG_HOME", "relative", 1); // only absolute folders count
    // The relative XDG_CONFIG_HOME is skipped, and the path falls back to .config under HOME.
    EXPECT_EQ(settings_path_from_environment(), "/home/jane/.config/com.ovel.Tessaroll.conf");
    unsetenv("XDG_CONFIG_HOME");
    // An unset variable gives the same fallback.
    EXPECT_EQ(settings_path_from_environment(), "/home/jane/.config/com.ovel.Tessaroll.conf");
}

TEST(QtDesktopServices, SoundsClipboardAndLinks) {
    EXPECT_EQ(event_sound_name(Sound::done), "message");
    EXPECT_EQ(event_sound_name(Sound::notice), "dialog-warning");

    QtServices services;
    // The next three calls only need to return without failing the test.
    services.play_system_sound(Sound::done); // no sound server here: nothing happens, nothing fails
    services.set_clipboard_text("Photoshop (24.1)");
    EXPECT_EQ(services.clipboard_text(), "Photoshop (24.1)");
    services.open_url("not a url at all");
    services.bring_to_front();
    // launch_detached reports false when the program cannot be started, and true for a program
    // found by its name alone.
    EXPECT_FALSE(services.launch_detached("/nonexistent/xdg-open", {"reminder.ics"}));
    EXPECT_TRUE(services.launch_detached("true", {}));
}

// Reads the system clipboard directly rather than through QtServices, so the checks see what any
// other reader would.
std::string clipboard_now() {
    return QGuiApplication::clipboard()->text().toStdString();
}

// A clipboard without mime data counts as unmarked, and the hint counts only with the exact value
// "secret".
bool marked_secret() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->data("x-kde-passwordManagerHint") == "secret";
}

// The secret copy must carry plain text plus the password-manager hint. An ordinary copy made
// afterwards replaces the whole clipboard content, and the hint goes with it.
TEST(QtSecretClipboard, OnlyTheSecretCopyCarriesTheHint) {
    QtServices services;
    // 0 seconds is a copy to be kept, so no clearing comes into play during this test.
    services.set_secret_clipboard_text("KEY-123", 0);
    EXPECT_EQ(clipboard_now(), "KEY-123");
    EXPECT_TRUE(marked_secret());
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("text/plain"));
    services.set_clipboard_text("Jane");
    EXPECT_EQ(clipboard_now(), "Jane");
    EXPECT_FALSE(marked_secret());
}

// The secret goes when its time is up or the application quits, unless the clipboard holds
// something else by then or it was copied to be kept.
TEST(QtSecretClipboard, ClearedOnlyWhileTheClipboardStillHoldsIt) {
    struct Case {
        const char* name;
        // 1 second runs out inside the 1.5-second wait below and 30 seconds never does, so the
        // 30-second cases are cleared only by the direct call; 0 is never cleared.
        int seconds;
        const char* copied_meanwhile; // by someone else; nullptr for nothing
        bool quit;                    // else the timer's turn is waited for
        const char* left;
    };
    for (const Case& c : {
             Case{"time up", 1, nullptr, false, ""},
             Case{"time up after another copy", 1, "someone else's", false, "someone else's"},
             Case{"kept", 0, nullptr, false, "KEY-123"},
             Case{"quit", 30, nullptr, true, ""},
             Case{"quit after another copy", 30, "someone else's", true, "someone else's"},
             Case{"quit while kept", 0, nullptr, true, "KEY-123"},
         }) {
        QtServices services;
        services.set_secret_clipboard_text("KEY-123", c.seconds);
        // The copy is set straight through Qt, as another application's copy would be, so
        // QtServices finds that the clipboard no longer holds its secret.
        if (c.copied_meanwhile)
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.copied_meanwhile));
        if (c.quit) {
            // The quit path is taken by calling clear_secret_clipboard directly.
            services.clear_secret_clipboard();
        } else {
            // A local event loop runs for 1.5 seconds so that the one-second timer can fire; Qt
            // timers fire only while an event loop runs.
            QEventLoop loop;
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Either empty, when the secret was cleared, or whatever stood on the clipboard last.
        EXPECT_EQ(clipboard_now(), c.left) << c.name;
    }
}

} // namespace
} // namespace tessaroll::testing
