#include "platform/qt/qt_single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

namespace tessaroll {

namespace {

constexpr const char* bus_name = "com.ovel.Tessaroll";
constexpr const char* object_path = "/com/ovel/Tessaroll";
constexpr const char* application_interface = "org.freedesktop.Application";
constexpr int activate_timeout_ms = 5000;

} // namespace

// The object a later start calls; the freedesktop application interface, so that launchers can
// use it too.
class ApplicationObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    explicit ApplicationObject(std::function<void()> raise) : raise_(std::move(raise)) {}

  public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap&) { raise_(); }
    Q_SCRIPTABLE void Open(const QStringList&, const QVariantMap&) { raise_(); }
    Q_SCRIPTABLE void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) { raise_(); }

  private:
    std::function<void()> raise_;
};

struct SingleInstance::Impl {
    ApplicationObject object;
    explicit Impl(std::function<void()> raise) : object(std::move(raise)) {}
    ~Impl() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(object_path);
        bus.unregisterService(bus_name);
    }
};

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(std::function<void()> raise, Role& role,
                                                      std::string& why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        role = Role::no_bus;
        why = bus.lastError().message().toStdString();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(std::move(raise));
    // The object first, so that a start racing ours finds it as soon as the name is ours.
    bus.registerObject(object_path, &impl->object, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(bus_name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        role = Role::first;
        return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(impl)));
    }
    bus.unregisterObject(object_path);
    QDBusMessage activate =
        QDBusMessage::createMethodCall(bus_name, object_path, application_interface, "Activate");
    activate << QVariantMap();
    const QDBusMessage answer = bus.call(activate, QDBus::Block, activate_timeout_ms);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        role = Role::other_running;
    } else {
        role = Role::other_silent;
        why = answer.errorMessage().toStdString();
    }
    return nullptr;
}

} // namespace tessaroll

#include "qt_single_instance.moc"
