#include "store/register_watch.h"

#include <sys/stat.h>

#include <utility>

namespace tessaroll {

namespace {

bool file_identity(const std::string& path, dev_t& device, ino_t& inode) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

} // namespace

RegisterWatch::RegisterWatch(std::string path) : path_(std::move(path)) {
    reopen();
}

void RegisterWatch::reopen() {
    connection_.reset();
    if (!file_identity(path_, device_, inode_))
        return;
    connection_ = Connection::open(path_);
    version_ = data_version().value_or(0);
}

std::optional<std::int64_t> RegisterWatch::data_version() {
    if (!connection_)
        return std::nullopt;
    Query query(*connection_, "PRAGMA data_version");
    if (!query.next())
        return std::nullopt;
    return query.integer(0);
}

bool RegisterWatch::changed() {
    dev_t device = 0;
    ino_t inode = 0;
    const bool present = file_identity(path_, device, inode);
    file_lost_ = false;
    // No connection, a missing path or a new device/inode all go through reopen; data_version is
    // only read on an unchanged file.
    if (!connection_ || !present || device != device_ || inode != inode_) {
        const bool was_watching = connection_.has_value();
        file_lost_ = was_watching;
        reopen();
        // Reports a change when the watch lost its file or gained one; a watch with no file before
        // or after reports nothing.
        return was_watching || connection_.has_value();
    }
    const auto now = data_version();
    if (!now || *now == version_)
        return false;
    version_ = *now;
    return true;
}

} // namespace tessaroll
