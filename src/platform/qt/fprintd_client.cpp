/*
 * Talks to fprintd on the system bus: it finds the default reader, checks for enrolled fingers and
 * runs one verification. fprintd_verify claims the reader, connects the VerifyListener to
 * VerifyStatus and to owner changes of the service, starts the check, hands the listener to the
 * caller's wait function, then releases the reader. The listener keeps the first verdict from any
 * source (a status, the silence timer, the service leaving or give_up) and emits finished once.
 */
#include "platform/qt/fprintd_client.h"

#include "base/translation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace tessaroll {

namespace {

const QString service = QStringLiteral("net.reactivated.Fprint");
const QString device_interface = QStringLiteral("net.reactivated.Fprint.Device");
// The time each bus call gets before it fails; the closing calls get a fifth of it.
constexpr int call_timeout_ms = 5000;

QString user_name() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

std::optional<QString> default_device(QDBusConnection& bus) {
    QDBusInterface manager(service, QStringLiteral("/net/reactivated/Fprint/Manager"),
                           QStringLiteral("net.reactivated.Fprint.Manager"), bus);
    // An interface that is not valid and a failed call both mean there is no reader.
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
    // PATH is written only when a reader is found; fprintd_verify needs it to connect and
    // disconnect the VerifyStatus signal.
    path = *found;
    auto device = std::make_unique<QDBusInterface>(service, path, device_interface, bus);
    device->setTimeout(call_timeout_ms);
    return device;
}

std::string duration_words(std::chrono::milliseconds limit) {
    // 30000 ms gives "30 seconds"; 1500 ms is not whole seconds and gives "1500 milliseconds".
    if (limit.count() % 1000 == 0)
        return fill(
            tessaroll::trn("%1 seconds", "%1 seconds", static_cast<unsigned long>(limit.count() / 1000)),
            {std::to_string(limit.count() / 1000)});
    return fill(
        tessaroll::trn("%1 milliseconds", "%1 milliseconds", static_cast<unsigned long>(limit.count())),
        {std::to_string(limit.count())});
}

Verdict refused(const std::string& why) {
    return {.accepted = false, .why = why};
}

Verdict failed_call(const std::string& what, const QDBusError& error) {
    // TRANSLATORS: %1 is what failed, %2 the error the system bus gave.
    return refused(fill(tessaroll::tr("%1: %2"), {what, error.message().toStdString()}));
}

} // namespace

VerifyListener::VerifyListener(std::chrono::milliseconds silence_limit) : silence_limit_(silence_limit) {
    // Single-shot: each start restarts the countdown, and a timeout ends the check with a refusal
    // that names the limit.
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, [this] {
        finish(refused(fill(tessaroll::tr("the fingerprint reader did not answer for %1"),
                            {duration_words(silence_limit_)})));
    });
}

std::optional<Verdict> VerifyListener::result() {
    std::lock_guard lock(mutex_);
    return result_;
}

void VerifyListener::start_listening() {
    silence_.start(silence_limit_);
}

void VerifyListener::give_up(const std::string& why) {
    finish(refused(why));
}

void VerifyListener::on_status(const QString& status, bool done) {
    if (!done) {
        silence_.start(silence_limit_); // the reader is there: asking for another touch, say
        return;
    }
    // Only a final verify-match accepts; verify-no-match is the ordinary refusal, and any other
    // final status is reported by name.
    if (status == QLatin1String("verify-match"))
        finish({.accepted = true, .why = {}});
    else if (status == QLatin1String("verify-no-match"))
        finish(refused(tessaroll::tr(fingerprint_not_accepted)));
    else
        finish(refused(fill(tessaroll::tr("the fingerprint reader reported %1"), {status.toStdString()})));
}

void VerifyListener::on_service_owner_changed() {
    finish(refused(tessaroll::tr("the fingerprint service (fprintd) left the system bus during the check")));
}

void VerifyListener::finish(Verdict verdict) {
    // The timer stops even for a late verdict, but only the first verdict is kept and only it
    // emits finished, so a give_up after a match has no effect.
    silence_.stop();
    {
        std::lock_guard lock(mutex_);
        if (result_)
            return;
        result_ = std::move(verdict);
    }
    emit finished();
}

bool fprintd_available() {
    QDBusConnection bus = QDBusConnection::systemBus();
    QString path;
    const auto device = open_default_device(bus, path);
    if (!device)
        return false;
    // Available only when the call succeeds and lists at least one finger for this user.
    const QDBusReply<QStringList> fingers = device->call(QStringLiteral("ListEnrolledFingers"), user_name());
    return fingers.isValid() && !fingers.value().isEmpty();
}

Verdict fprintd_verify(std::chrono::milliseconds silence_limit,
                       const std::function<void(VerifyListener&)>& wait) {
    QDBusConnection bus = QDBusConnection::systemBus();
    QString path;
    const auto owned_device = open_default_device(bus, path);
    if (!owned_device)
        return refused(tessaroll::tr("no fingerprint reader with an enrolled finger is available"));
    QDBusInterface& device = *owned_device;

    VerifyListener listener(silence_limit);
    // Watched before the claim, so that a service that goes at any moment after is noticed.
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &listener,
                     &VerifyListener::on_service_owner_changed);
    // Claims the reader for this user; on failure nothing was claimed, so the function returns
    // without Release.
    const QDBusReply<void> claimed = device.call(QStringLiteral("Claim"), user_name());
    if (!claimed.isValid())
        return failed_call(tessaroll::tr("the fingerprint reader could not be claimed"), claimed.error());

    bus.connect(service, path, device_interface, QStringLiteral("VerifyStatus"), &listener,
                SLOT(on_status(QString, bool)));
    const QDBusReply<void> started = device.call(QStringLiteral("VerifyStart"), QStringLiteral("any"));
    // Starts out as the start failure and is replaced once VerifyStart has succeeded and the wait
    // has returned.
    Verdict verdict = failed_call(tessaroll::tr("the fingerprint check could not start"), started.error());
    if (started.isValid()) {
        listener.start_listening();
        wait(listener);
        // A wait that returns without a verdict counts as cancelled.
        verdict = listener.result().value_or(refused(tessaroll::tr(fingerprint_check_cancelled)));
    }
    // Disconnected before the closing calls, so no further status reaches the listener.
    bus.disconnect(service, path, device_interface, QStringLiteral("VerifyStatus"), &listener,
                   SLOT(on_status(QString, bool)));
    // A service that has gone holds no claim; one that stayed silent gets a shorter wait.
    if (bus.interface()->isServiceRegistered(service)) {
        // 5000 / 5 gives 1000 ms for each closing call.
        device.setTimeout(call_timeout_ms / 5);
        // VerifyStop is sent only for a check that started; Release follows in either case.
        if (started.isValid())
            device.call(QStringLiteral("VerifyStop"));
        device.call(QStringLiteral("Release"));
    }
    return verdict;
}

} // namespace tessaroll
