#include "platform/qt/qt_services.h"

#include "platform/qt/qt_notifications.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <canberra.h>

#include <algorithm>
#include <limits>

namespace tessaroll {

namespace {

QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

std::string event_sound_name(Sound sound) {
    switch (sound) {
    case Sound::done:
        return "message";
    case Sound::notice:
        return "dialog-warning";
    }
    return {};
}

QtServices::QtServices()
    : notifications_(std::make_unique<DesktopNotifications>()), secret_timer_(std::make_unique<QTimer>()) {
    secret_timer_->setSingleShot(true);
    QObject::connect(secret_timer_.get(), &QTimer::timeout, [this] { clear_secret_clipboard(); });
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

void QtServices::play_system_sound(Sound sound) {
    const std::string name = event_sound_name(sound);
    if (!sounds_ || name.empty())
        return;
    // Without a sound server this fails, and a missing sound is no reason to bother the user.
    ca_context_play(sounds_, 0, CA_PROP_EVENT_ID, name.c_str(), CA_PROP_EVENT_DESCRIPTION, name.c_str(),
                    nullptr);
}

void QtServices::set_clipboard_text(const std::string& text) {
    forget_secret(); // replaced by our own copy: nothing of it is left to clear
    QGuiApplication::clipboard()->setText(q(text));
}

void QtServices::set_secret_clipboard_text(const std::string& text, int clear_after_seconds) {
    forget_secret();
    auto* data = new QMimeData;
    data->setText(q(text));
    // Clipboard managers that honour the hint keep the text out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it
    if (clear_after_seconds <= 0)
        return;
    secret_ = text;
    // The timer counts milliseconds in an int: about 24 days at most.
    const qint64 ms = std::min<qint64>(qint64(clear_after_seconds) * 1000, std::numeric_limits<int>::max());
    secret_timer_->start(int(ms));
}

void QtServices::clear_secret_clipboard() {
    // What the clipboard holds now decides, not who put it there: someone else's copy of other text
    // is theirs to keep.
    if (!secret_.empty() && QGuiApplication::clipboard()->text() == q(secret_))
        QGuiApplication::clipboard()->clear();
    forget_secret();
}

void QtServices::forget_secret() {
    secret_timer_->stop();
    secret_.clear();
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
