#pragma once

#include <string_view>

namespace tessaroll {

// An open file descriptor, closed on destruction; close() reports what the close said.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    bool is_open() const { return fd_ >= 0; }
    int get() const { return fd_; }
    bool close();

  private:
    int fd_;
};

// Writes every byte, going on after interruptions; false on the first error.
bool write_all(int fd, std::string_view bytes);

} // namespace tessaroll
