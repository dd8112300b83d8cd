#include "platform/qt/qt_settings.h"

#include "base/file_handles.h"
#include "base/translation.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace tessaroll {

namespace {

QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// What stands at a preferences file's path; these end "the preferences file PATH ...".
std::string kind_of(mode_t mode) {
    if (S_ISFIFO(mode))
        return tessaroll::tr("is a FIFO");
    if (S_ISDIR(mode))
        return tessaroll::tr("is a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tessaroll::tr("is a device");
    if (S_ISSOCK(mode))
        return tessaroll::tr("is a socket");
    return tessaroll::tr("is not a regular file");
}

// Nothing when PATH holds a regular file we can read, or nothing at all (a first run); otherwise
// what stands there. stat never opens the file, and the open that proves it readable never waits.
std::optional<std::string> unusable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        // TRANSLATORS: ends "the preferences file PATH ..."; %1 is the system's reason.
        return fill(tessaroll::tr("cannot be read (%1)"), {std::strerror(errno)});
    }
    if (!S_ISREG(info.st_mode))
        return kind_of(info.st_mode);
    std::string why;
    if (!open_regular_file(path, &why).is_open())
        // TRANSLATORS: ends "the preferences file PATH ..."; %1 is the system's reason.
        return fill(tessaroll::tr("cannot be read (%1)"), {why});
    return std::nullopt;
}

// Whether a line of the file at PATH begins with KEY where QSettings found no value for it (a
// bare "TouchID" line, which it skips): the user wrote something there that is not understood.
bool names_key(const std::string& path, const std::string& key) {
    std::string why;
    const FileDescriptor file = open_regular_file(path, &why);
    struct stat info {};
    if (!file.is_open() || fstat(file.get(), &info) != 0 || info.st_size > (1 << 20))
        return false;
    const auto bytes = read_exactly(file.get(), static_cast<std::size_t>(info.st_size));
    if (!bytes)
        return false;
    std::size_t start = 0;
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\n', start);
        if (end == std::string::npos)
            end = bytes->size();
        std::string_view line(bytes->data() + start, end - start);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.starts_with(key) &&
            (line.size() == key.size() ||
             std::string_view(" \t=\r").find(line[key.size()]) != std::string_view::npos))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// The file is looked at on first use, so that a program that never asks never touches it.
struct QtSettings::Impl {
    std::optional<QSettings> settings; // nothing while the path is ignored
    std::optional<std::string> unreadable;
};

QtSettings::QtSettings(std::string path) : path_(std::move(path)) {}

QtSettings::~QtSettings() = default;

QtSettings::Impl& QtSettings::impl() const {
    if (impl_)
        return *impl_;
    impl_ = std::make_unique<Impl>();
    if (const auto why = unusable(path_)) {
        impl_->unreadable = why;
        return *impl_;
    }
    impl_->settings.emplace(q(path_), QSettings::IniFormat);
    if (impl_->settings->status() == QSettings::FormatError) {
        // What it holds would be lost at the next write, and a reader cannot tell what it meant.
        impl_->settings.reset();
        // TRANSLATORS: ends "the preferences file PATH ...".
        impl_->unreadable = tessaroll::tr("is not in the format of a preferences file");
    }
    return *impl_;
}

std::optional<std::string> QtSettings::unreadable() const {
    return impl().unreadable;
}

bool QtSettings::exists() const {
    return QFileInfo::exists(q(path_));
}

std::optional<std::string> QtSettings::read_text(const std::string& key) const {
    if (!impl().settings)
        return std::nullopt;
    const QVariant value = impl().settings->value(q(key));
    if (!value.isValid())
        return impl().settings->contains(q(key)) || names_key(path_, key)
                   ? std::optional<std::string>(unreadable_value)
                   : std::nullopt;
    // An unquoted comma makes a list of the value.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

void QtSettings::write_int(const std::string& key, int value) {
    if (impl().settings)
        impl().settings->setValue(q(key), value);
}

void QtSettings::write_text(const std::string& key, const std::string& value) {
    if (impl().settings)
        impl().settings->setValue(q(key), QString::fromStdString(value));
}

bool QtSettings::sync() {
    // What stands at the path now is looked at again: a write never replaces anything but a file.
    if (!impl().settings || unusable(path_))
        return false;
    impl().settings->sync();
    return impl().settings->status() == QSettings::NoError;
}

} // namespace tessaroll
