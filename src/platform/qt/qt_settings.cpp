#include "platform/qt/qt_settings.h"

#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

namespace tessaroll {

namespace {

QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

std::string settings_path_from_environment() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    return folder.empty() ? "com.ovel.Tessaroll.conf" : folder + "/com.ovel.Tessaroll.conf";
}

struct QtSettings::Impl {
    explicit Impl(const std::string& path) : settings(q(path), QSettings::IniFormat) {}
    QSettings settings;
};

QtSettings::QtSettings(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>(path_)) {}

QtSettings::~QtSettings() = default;

bool QtSettings::exists() const {
    return QFileInfo::exists(q(path_));
}

int QtSettings::read_int(const std::string& key, int missing) const {
    bool ok = false;
    const int value = impl_->settings.value(q(key), missing).toInt(&ok);
    return ok ? value : missing;
}

void QtSettings::write_int(const std::string& key, int value) {
    impl_->settings.setValue(q(key), value);
}

bool QtSettings::sync() {
    impl_->settings.sync();
    return impl_->settings.status() == QSettings::NoError;
}

} // namespace tessaroll
