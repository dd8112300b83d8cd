#include "exchange/backup.h"

#include "exchange/output_file.h"
#include "store/connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace tessaroll {

namespace {

// The register's bytes through the descriptor its connection holds. Opening and closing another
// descriptor on the file would drop every lock this process's connections hold on it (POSIX
// locks belong to the process), and another program could then remove the write-ahead log and
// its index from under a connection that is still using them.
bool copy_register_bytes(const Connection& connection, OutputFile& to) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return false;
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    std::vector<char> buffer(1 << 16);
    for (sqlite3_int64 at = 0; at < size;) {
        const int length = static_cast<int>(std::min<sqlite3_int64>(sqlite3_int64(buffer.size()), size - at));
        if (file->pMethods->xRead(file, buffer.data(), length, at) != SQLITE_OK)
            return false;
        to.write(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
        at += length;
    }
    return true;
}

// Committed rows still in the write-ahead log belong in the copy: true once every page of the
// log is in the file itself (or there is no log).
bool log_folded_in(const Connection& connection, const std::string& database_path) {
    Query checkpoint(connection, "PRAGMA wal_checkpoint(TRUNCATE);");
    if (checkpoint.next() && checkpoint.integer(1) == checkpoint.integer(2))
        return true;
    struct stat info {};
    return stat((database_path + "-wal").c_str(), &info) != 0 || info.st_size == 0;
}

} // namespace

bool copy_database_file(const std::string& database_path, const std::string& destination) {
    OutputFile copy(destination, database_path);
    if (!copy.is_open())
        return false;
    auto connection = Connection::open(database_path);
    if (!connection || !log_folded_in(*connection, database_path))
        return false;
    // While this reads, no checkpoint may write into the file (a register the engine cannot read
    // at all is copied as it is).
    const bool reading = connection->execute("BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1;");
    if (!copy_register_bytes(*connection, copy))
        copy.fail();
    if (reading)
        connection->execute("COMMIT;");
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
