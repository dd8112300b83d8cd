// Message boxes, file dialogs, settings and sounds of the Qt platform.

#include "modal_driver.h"
#include "platform/qt/qt_messages.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_settings.h"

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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

namespace tessaroll::testing {
namespace {

TEST(QtMessageBoxes, IconsTitlesAndTexts) {
    struct Case {
        IconKind icon;
        const char* name;
    };
    QtMessages messages;
    for (const Case& c : {Case{IconKind::stop, "stop"}, Case{IconKind::caution, "caution"},
                          Case{IconKind::note, "note"}, Case{IconKind::app, "app"}}) {
        auto shown = std::make_shared<ShownBox>();
        answer_next_message_box("OK", shown);
        messages.show_message("Error!", "Line one\n\rLine two\n", c.icon);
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
    EXPECT_TRUE(messages.ask_yes_no("Confirmation", "Sure?\n", IconKind::caution));
    EXPECT_EQ(shown->icon, "caution");
    EXPECT_EQ(shown->buttons.size(), 2u);
    answer_next_message_box("No", nullptr);
    EXPECT_FALSE(messages.ask_yes_no("Confirmation", "Sure?\n", IconKind::caution));
}

TEST(QtMessageBoxes, AlertWithButtonsAnswersByNumber) {
    QtMessages messages;
    auto shown = std::make_shared<ShownBox>();
    answer_next_message_box("Download", shown);
    EXPECT_EQ(messages.alert_with_buttons("Update", "Version 1.04 is out.\n", 1, "Download", "No Thanks!"),
              1);
    EXPECT_EQ(shown->default_button, "Download");
    EXPECT_EQ(shown->buttons.size(), 2u);

    shown = std::make_shared<ShownBox>();
    answer_next_message_box("No Thanks!", shown);
    EXPECT_EQ(messages.alert_with_buttons("Update", "Version 1.04 is out.\n", 2, "Download", "No Thanks!"),
              2);
    EXPECT_EQ(shown->default_button, "No Thanks!");

    shown = std::make_shared<ShownBox>();
    answer_next_message_box("OK", shown);
    EXPECT_EQ(messages.alert_with_buttons("About", "Tessaroll\n", 1, "OK", ""), 1);
    EXPECT_EQ(shown->buttons, std::vector<std::string>{"OK"});
}

// Lays dialog buttons out the way one desktop does.
class DesktopButtonLayout final : public QProxyStyle {
  public:
    explicit DesktopButtonLayout(int layout) : layout_(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonLayout)
            return layout_;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

  private:
    int layout_;
};

TEST(QtMessageBoxes, AlertButtonsStandInTheirOrderOnEveryDesktop) {
    QtMessages messages;
    const QString style = QApplication::style()->name();
    for (const auto layout :
         {QDialogButtonBox::WinLayout, QDialogButtonBox::MacLayout, QDialogButtonBox::KdeLayout,
          QDialogButtonBox::GnomeLayout, QDialogButtonBox::AndroidLayout}) {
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
    QApplication::setStyle(QStyleFactory::create(style));
}

TEST(QtFileDialogs, FiltersAreLabelsAndTypedNamesStayAsTyped) {
    TempDir dir;
    QtFileDialogs dialogs;
    auto shown = std::make_shared<ShownFileDialog>();
    const std::string typed = dir.file("licenses-export");
    answer_next_file_dialog(typed, shown);
    EXPECT_EQ(dialogs.save_file("Export Licenses", "Licenses.csv", {{"CSV file", "*.csv"}}), typed);
    EXPECT_EQ(shown->proposed_name, "Licenses.csv");
    EXPECT_EQ(shown->filters, std::vector<std::string>{"CSV file (*)"});

    write_file(dir.file("scan.txt"), "not a csv");
    answer_next_file_dialog(dir.file("scan.txt"), nullptr);
    EXPECT_EQ(dialogs.open_file("Import", {{"CSV file", "*.csv"}}), dir.file("scan.txt"));

    answer_next_file_dialog("", nullptr);
    EXPECT_EQ(dialogs.open_file("Import", {}), "");
}

TEST(QtSettingsFile, FirstRunMissingKeyAndFlip) {
    TempDir dir;
    const std::string path = dir.file("com.ovel.Tessaroll.conf");
    {
        QtSettings settings(path);
        EXPECT_FALSE(settings.exists());
        EXPECT_EQ(settings.read_text("TouchID"), std::nullopt);
        settings.write_int("TouchID", 1);
        EXPECT_TRUE(settings.sync());
        EXPECT_TRUE(settings.exists());
    }
    EXPECT_EQ(QtSettings(path).read_text("TouchID"), "1");

    // Values as the file writes them; QSettings's own quoting and lists undone.
    write_file(path, "[General]\nOther=3\nTouchID=\"true\"\nExpiryWarningDays=yes, please\n");
    QtSettings hand_edited(path);
    EXPECT_EQ(hand_edited.read_text("Missing"), std::nullopt);
    EXPECT_EQ(hand_edited.read_text("TouchID"), "true");
    EXPECT_EQ(hand_edited.read_text("ExpiryWarningDays"), "yes, please");
}

// Reading one of these must not wait (a FIFO), and a write must never put a file in its place.
TEST(QtSettingsFile, AnythingButARegularFileIsIgnoredWithOneLineAndNeverWritten) {
    TempDir dir;
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::filesystem::file_type type;
        const char* told;
    } cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         std::filesystem::file_type::fifo, " is a FIFO: "},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         std::filesystem::file_type::directory, " is a folder: "},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         std::filesystem::file_type::character, " is a device: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        c.make(path);
        std::ostringstream log;
        QtSettings settings(path, log);
        EXPECT_TRUE(settings.exists()); // something is there: no first run writes over it
        EXPECT_EQ(settings.read_text("TouchID"), std::nullopt);
        EXPECT_EQ(settings.read_text("ClipboardClearSeconds"), std::nullopt);
        settings.write_int("TouchID", 1);
        EXPECT_FALSE(settings.sync());
        EXPECT_EQ(std::filesystem::status(path).type(), c.type);
        const std::string said = log.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("the preferences file " + path + c.told), std::string::npos) << said;
        EXPECT_TRUE(said.ends_with("it is ignored and the defaults apply\n")) << said;
    }
}

TEST(QtSettingsFile, PathFollowsXdgConfigHome) {
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("HOME", "/home/jane", 1);
    EXPECT_EQ(settings_path_from_environment(), "/cfg/com.ovel.Tessaroll.conf");
    setenv("XDG_CONFIG_HOME", "relative", 1); // only absolute folders count
    EXPECT_EQ(settings_path_from_environment(), "/home/jane/.config/com.ovel.Tessaroll.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_path_from_environment(), "/home/jane/.config/com.ovel.Tessaroll.conf");
}

TEST(QtDesktopServices, SoundsClipboardAndLinks) {
    EXPECT_EQ(event_sound_name(11), "message");
    EXPECT_EQ(event_sound_name(22), "dialog-warning");
    EXPECT_EQ(event_sound_name(5), "");

    QtServices services;
    services.play_system_sound(11); // no sound server here: nothing happens, nothing fails
    services.set_clipboard_text("Photoshop (24.1)");
    EXPECT_EQ(services.clipboard_text(), "Photoshop (24.1)");
    services.open_url("not a url at all");
    services.bring_to_front();
    EXPECT_FALSE(services.launch_detached("/nonexistent/xdg-open", {"reminder.ics"}));
    EXPECT_TRUE(services.launch_detached("true", {}));
}

std::string clipboard_now() {
    return QGuiApplication::clipboard()->text().toStdString();
}

bool marked_secret() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->data("x-kde-passwordManagerHint") == "secret";
}

TEST(QtSecretClipboard, OnlyTheSecretCopyCarriesTheHint) {
    QtServices services;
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
        if (c.copied_meanwhile)
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.copied_meanwhile));
        if (c.quit) {
            services.clear_secret_clipboard();
        } else {
            QEventLoop loop;
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_EQ(clipboard_now(), c.left) << c.name;
    }
}

} // namespace
} // namespace tessaroll::testing
