#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll {

// An open file descriptor, closed on destruction; close() reports what the close said.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    bool is_open() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Hands the descriptor over to a new owner (such as a FILE).
    int release();
    bool close();

  private:
    int fd_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// A stream, closed on destruction.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes every byte, going on after interruptions; false (errno set) on the first error.
bool write_all(int fd, std::string_view bytes);

// Opens PATH for reading only when it is a regular file, never waiting on a FIFO or device.
// When it cannot be had, WHY (if given) says what stood in the way.
FileDescriptor open_regular_file(const std::string& path, std::string* why = nullptr);

// The same as a stream for reading; null when it cannot be had.
File open_regular_stream(const std::string& path, std::string* why = nullptr);

// Exactly SIZE bytes from the file; nothing when a read fails or the file ends sooner (WHY, when
// given, then says which).
std::optional<std::string> read_exactly(int fd, std::size_t size, std::string* why = nullptr);

} // namespace tessaroll
