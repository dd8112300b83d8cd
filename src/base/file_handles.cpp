/*
 * Owns POSIX descriptors through FileDescriptor and builds reading and writing helpers on it.
 * open_regular_file opens without blocking and rejects anything but a regular file, and
 * open_regular_stream hands that descriptor to a FILE stream. write_all and read_exactly loop
 * until every byte has moved.
 */
#include "base/file_handles.h"

#include "base/translation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tessaroll {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before taking the other's; a self-move does nothing.
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

int FileDescriptor::release() {
    return std::exchange(fd_, -1);
}

bool FileDescriptor::close() {
    // The descriptor is cleared before ::close, so it is never closed twice; the result is false
    // when none was open or close failed.
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && ::close(fd) == 0;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A zero-byte write gets errno EIO, so the caller still has a reason to report.
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

FileDescriptor open_regular_file(const std::string& path, std::string* why) {
    // Without O_NONBLOCK, opening a FIFO waits until someone writes to it.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    std::string reason;
    if (!file.is_open() || fstat(file.get(), &info) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        reason = std::strerror(EISDIR);
    else if (!S_ISREG(info.st_mode))
        reason = tr("not a regular file");
    else if (fcntl(file.get(), F_SETFL, 0) != 0)
        reason = std::strerror(errno);
    if (reason.empty())
        return file;
    if (why != nullptr)
        *why = reason;
    // The descriptor held in file is closed on return.
    return FileDescriptor(-1);
}

File open_regular_stream(const std::string& path, std::string* why) {
    FileDescriptor regular = open_regular_file(path, why);
    if (!regular.is_open())
        return nullptr;
    File file(fdopen(regular.get(), "rb"));
    if (!file) {
        if (why != nullptr)
            *why = std::strerror(errno);
        return nullptr;
    }
    // The stream takes the descriptor only after fdopen succeeds; on failure, regular still owns
    // it and closes it.
    regular.release();
    return file;
}

std::optional<std::string> read_exactly(int fd, std::size_t size, std::string* why) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of file before SIZE bytes counts as failure; a SIZE of 0 returns an empty string
            // at once.
            if (why != nullptr)
                *why = n < 0 ? std::strerror(errno) : tr("the file ended early");
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

} // namespace tessaroll
