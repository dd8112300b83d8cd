/*
 * Posts desktop notifications over the session bus in two asynchronous steps: notify asks the
 * service for its capabilities, and only when that answers does send call Notify, escaping the
 * body if the service reads markup. A reply id that comes with an on_click callback is kept in
 * clicks_ until the service reports the default action, which runs the callback once, or the
 * notification closes.
 */
#include "platform/qt/qt_notifications.h"

#include "base/translation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace tessaroll {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString click_action = QStringLiteral("default");

QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

void DesktopNotifications::notify(const std::string& summary, const std::string& body,
                                  std::function<void()> on_click) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The signals are subscribed to once, on the first notify, and stay for the object's life.
    if (!listening_) {
        // Matched on the service's owner, so no other program on the bus can fake a click.
        bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(action_invoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(closed(uint, uint)));
        listening_ = true;
    }
    // A service that reads markup would take a licence's "<" or "&" as markup: ask first.
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary = q(summary), body = q(body),
             on_click = std::move(on_click)](QDBusPendingCallWatcher* finished) mutable {
                // Each watcher is parented to this and deleted once its reply has been read.
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                // If the capabilities call fails, no notification is sent.
                if (reply.isError())
                    return;
                send(summary, body, reply.value().contains(QStringLiteral("body-markup")),
                     std::move(on_click));
            });
}

void DesktopNotifications::send(const QString& summary, const QString& body, bool markup,
                                std::function<void()> on_click) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.ovel.Tessaroll")}};
    // TRANSLATORS: the button of a desktop notification that shows the window.
    const QString show = QString::fromUtf8(tessaroll::tr("Show"));
    // Notify's arguments in order: application name, 0 for a new notification rather than a
    // replacement, icon, summary, body, action key and label pairs, hints, and -1 for the
    // service's own timeout.
    message << QStringLiteral("Tessaroll") << uint(0) << QStringLiteral("com.ovel.Tessaroll") << summary
            << (markup ? body.toHtmlEscaped() : body) << QStringList{click_action, show} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, on_click = std::move(on_click)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // The reply is the service's id for the notification; without a callback nothing
                // is kept, so a click on it is ignored.
                if (!reply.isError() && on_click)
                    clicks_[reply.value()] = std::move(on_click);
            });
}

void DesktopNotifications::action_invoked(uint id, const QString& action) {
    const auto found = clicks_.find(id);
    if (found == clicks_.end() || action != click_action)
        return;
    // Moved out and erased before it runs, so a click counts once and a callback that calls notify
    // again finds clicks_ settled.
    const std::function<void()> on_click = std::move(found->second);
    clicks_.erase(found);
    on_click();
}

void DesktopNotifications::closed(uint id, uint) {
    // Once dismissed or expired, a notification can no longer be clicked; the reason does not
    // matter.
    clicks_.erase(id);
}

} // namespace tessaroll
