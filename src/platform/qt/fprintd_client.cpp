#include "platform/qt/fprintd_client.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace tessaroll {

namespace {

const QString service = QStringLiteral("net.reactivated.Fprint");
const QString device_interface = QStringLiteral("net.reactivated.Fprint.Device");
constexpr int call_timeout_ms = 5000;

QString user_name() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

std::optional<QString> default_device(QDBusConnection& bus) {
    QDBusInterface manager(service, QStringLiteral("/net/reactivated/Fprint/Manager"),
                           QStringLiteral("net.reactivated.Fprint.Manager"), bus);
    if (!manager.isValid())
        return std::nullopt;
    manager.setTimeout(call_timeout_ms);
    const QDBusReply<QDBusObjectPath> reply = manager.call(QStringLiteral("GetDefaultDevice"));
    if (!reply.isValid())
        return std::nullopt;
    return reply.value().path();
}

// The default reader on a connected system bus, or nothing when there is none.
std::unique_ptr<QDBusInterface> open_default_device(QDBusConnection& bus, QString& path) {
    if (!bus.isConnected())
        return nullptr;
    const std::optional<QString> found = default_device(bus);
    if (!found)
        return nullptr;
    path = *found;
    auto device = std::make_unique<QDBusInterface>(service, path, device_interface, bus);
    device->setTimeout(call_timeout_ms);
    return device;
}

} // namespace

std::optional<bool> VerifyListener::result() {
    std::lock_guard lock(mutex_);
    return result_;
}

void VerifyListener::on_status(const QString& status, bool done) {
    if (!done)
        return;
    {
        std::lock_guard lock(mutex_);
        result_ = status == QLatin1String("verify-match");
    }
    emit finished();
}

bool fprintd_available() {
    QDBusConnection bus = QDBusConnection::systemBus();
    QString path;
    const auto device = open_default_device(bus, path);
    if (!device)
        return false;
    const QDBusReply<QStringList> fingers = device->call(QStringLiteral("ListEnrolledFingers"), user_name());
    return fingers.isValid() && !fingers.value().isEmpty();
}

bool fprintd_verify(const std::function<void(VerifyListener&)>& wait) {
    QDBusConnection bus = QDBusConnection::systemBus();
    QString path;
    const auto owned_device = open_default_device(bus, path);
    if (!owned_device)
        return false;
    QDBusInterface& device = *owned_device;
    if (!QDBusReply<void>(device.call(QStringLiteral("Claim"), user_name())).isValid())
        return false;

    VerifyListener listener;
    bus.connect(service, path, device_interface, QStringLiteral("VerifyStatus"), &listener,
                SLOT(on_status(QString, bool)));
    bool matched = false;
    if (QDBusReply<void>(device.call(QStringLiteral("VerifyStart"), QStringLiteral("any"))).isValid()) {
        wait(listener);
        matched = listener.result().value_or(false);
        device.call(QStringLiteral("VerifyStop"));
    }
    bus.disconnect(service, path, device_interface, QStringLiteral("VerifyStatus"), &listener,
                   SLOT(on_status(QString, bool)));
    device.call(QStringLiteral("Release"));
    return matched;
}

} // namespace tessaroll
