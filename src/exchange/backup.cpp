#include "exchange/backup.h"

#include "base/file_handles.h"
#include "exchange/output_file.h"
#include "store/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tessaroll {

namespace {

bool copy_bytes(int from, OutputFile& to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        to.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
}

// Committed rows still in the write-ahead log belong in the copy: true once every page of the
// log is in the file itself (or there is no log).
bool log_folded_in(const std::string& database_path) {
    if (auto connection = Connection::open(database_path)) {
        Query checkpoint(*connection, "PRAGMA wal_checkpoint(TRUNCATE);");
        if (checkpoint.next() && checkpoint.integer(1) == checkpoint.integer(2))
            return true;
    }
    struct stat info {};
    return stat((database_path + "-wal").c_str(), &info) != 0 || info.st_size == 0;
}

} // namespace

bool copy_database_file(const std::string& database_path, const std::string& destination) {
    OutputFile copy(destination, database_path);
    if (!copy.is_open() || !log_folded_in(database_path))
        return false;
    const FileDescriptor source = open_regular_file(database_path);
    if (!source.is_open() || !copy_bytes(source.get(), copy))
        copy.fail();
    return copy.commit();
}

Outcome<> backup_database(const std::string& database_path, const std::string& destination) {
    struct stat info {};
    if (stat(database_path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || info.st_size == 0)
        return refusal(Message{.title = "Error!",
                               .text = "No database file to back up.\n",
                               .icon = IconKind::stop,
                               .raise = false});
    if (!copy_database_file(database_path, destination))
        return failure({}, Message{.title = "Error!",
                                   .text = "Could not back up database to:\n" + destination,
                                   .icon = IconKind::stop});
    return {{},
            Message{.title = "Success!", .text = "Database backup created at:\n" + destination, .sound = 22}};
}

} // namespace tessaroll
