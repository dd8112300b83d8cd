#include "platform/qt/qt_single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace tessaroll {

namespace {

constexpr const char* object_path = "/com/ovel/Tessaroll";
constexpr const char* application_interface = "org.freedesktop.Application";
// A name owner that does not answer within a second is not a Tessaroll that could show a window.
constexpr int activate_timeout_ms = 1000;

// FNV-1a, 64 bits: a bus name element must be short and of letters and digits, a path is neither.
std::uint64_t path_digest(const std::string& path) {
    std::uint64_t digest = 0xcbf29ce484222325ULL;
    for (const unsigned char c : path) {
        digest ^= c;
        digest *= 0x100000001b3ULL;
    }
    return digest;
}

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
    QString bus_name;
    Impl(std::function<void()> raise, QString name) : object(std::move(raise)), bus_name(std::move(name)) {}
    ~Impl() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(object_path);
        bus.unregisterService(bus_name);
    }
};

std::string SingleInstance::bus_name_for(const std::string& register_path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(register_path, error).lexically_normal();
    // The same file however its folder is reached (a link to it, a link on the way).
    const std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
    if (!error)
        absolute = real;
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(path_digest(absolute.string())));
    return std::string("com.ovel.Tessaroll.Register_") + digest;
}

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& register_path,
                                                      std::function<void()> raise, Role& role,
                                                      std::string& why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        role = Role::no_bus;
        why = bus.lastError().message().toStdString();
        return nullptr;
    }
    const QString bus_name = QString::fromStdString(bus_name_for(register_path));
    auto impl = std::make_unique<Impl>(std::move(raise), bus_name);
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
