/*
 * Owns a POSIX file descriptor and closes it on destruction unless close() already did, and writes
 * whole byte strings to a descriptor.
 */
#include "exchange/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tessaroll {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileDescriptor::close() {
    const int fd = fd_;
    // Set to -1 first, so the destructor never closes it again, even when close fails.
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // Retries on EINTR. A write of 0 counts as failure, so the loop cannot spin.
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace tessaroll
