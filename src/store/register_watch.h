#pragma once

#include "store/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tessaroll {

// Notices changes that other connections (other processes, or this one's short-lived openings)
// commit to the register, through the engine's own change counter (PRAGMA data_version) on a
// connection kept open for it. A file put in the register's place counts as a change.
class RegisterWatch {
  public:
    explicit RegisterWatch(std::string path);

    // Whether the register changed since the last call (or since the watch began).
    bool changed();
    // Whether that change was the file itself: gone from its path, or another file put there.
    bool file_lost() const { return file_lost_; }

  private:
    void reopen();
    std::optional<std::int64_t> data_version();

    std::string path_;
    std::optional<Connection> connection_;
    std::int64_t version_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool file_lost_ = false;
};

} // namespace tessaroll
