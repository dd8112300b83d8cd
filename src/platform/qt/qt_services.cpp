#include "platform/qt/qt_services.h"

#include "platform/qt/qt_notifications.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include <canberra.h>

namespace tessaroll {

namespace {

QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

std::string event_sound_name(int sound_id) {
    switch (sound_id) {
    case 11:
        return "message";
    case 22:
        return "dialog-warning";
    default:
        return {};
    }
}

QtServices::QtServices() : notifications_(std::make_unique<DesktopNotifications>()) {
    if (ca_context_create(&sounds_) != CA_SUCCESS) {
        sounds_ = nullptr;
        return;
    }
    // The desktop's sound server only: without one, stay silent instead of probing the hardware.
    ca_context_set_driver(sounds_, "pulse");
}

QtServices::~QtServices() {
    if (sounds_)
        ca_context_destroy(sounds_);
}

void QtServices::play_system_sound(int sound_id) {
    const std::string name = event_sound_name(sound_id);
    if (!sounds_ || name.empty())
        return;
    // Without a sound server this fails, and a missing sound is no reason to bother the user.
    ca_context_play(sounds_, 0, CA_PROP_EVENT_ID, name.c_str(), CA_PROP_EVENT_DESCRIPTION, name.c_str(),
                    nullptr);
}

void QtServices::set_clipboard_text(const std::string& text) {
    QGuiApplication::clipboard()->setText(q(text));
}

std::string QtServices::clipboard_text() {
    return QGuiApplication::clipboard()->text().toStdString();
}

void QtServices::open_url(const std::string& url) {
    const QUrl parsed(q(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return;
    QDesktopServices::openUrl(parsed);
}

bool QtServices::launch_detached(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << q(argument);
    return QProcess::startDetached(q(program), list);
}

void QtServices::bring_to_front() {
    QWidget* key = QApplication::activeWindow();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !(widget->windowFlags() & Qt::Popup))
            widget->raise();
    }
    if (!key) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isWindow() && !widget->parentWidget()) {
                key = widget;
                break;
            }
        }
    }
    if (key) {
        key->raise();
        key->activateWindow();
    }
}

void QtServices::notify(const std::string& summary, const std::string& body, std::function<void()> on_click) {
    notifications_->notify(summary, body, std::move(on_click));
}

} // namespace tessaroll
