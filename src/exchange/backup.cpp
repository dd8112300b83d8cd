#include "exchange/backup.h"

#include "base/file_handles.h"
#include "exchange/file_stamp.h"
#include "exchange/output_file.h"
#include "platform/platform.h"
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

void backup_database(const std::string& database_path, const Platform& platform) {
    const std::string proposed = file_stamp(platform.facts) + "_Licenses_backup.db";
    const std::string path = platform.dialogs.save_file("Backup Database", proposed,
                                                        {{"SQLite DB", "*.db"}, {"All Files", "*.*"}});
    if (path.empty())
        return;

    struct stat info {};
    if (stat(database_path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || info.st_size == 0) {
        platform.messages.show_message("Error!", "No database file to back up.\n", IconKind::stop);
        return;
    }

    const bool copied = copy_database_file(database_path, path);
    platform.services.bring_to_front();
    if (copied) {
        platform.services.play_system_sound(22);
        platform.messages.show_message("Success!", "Database backup created at:\n" + path, IconKind::app);
    } else {
        platform.messages.show_message("Error!", "Could not back up database to:\n" + path, IconKind::stop);
    }
}

} // namespace tessaroll
