#include "exchange/backup.h"

#include "exchange/file_descriptor.h"
#include "exchange/file_stamp.h"
#include "platform/platform.h"
#include "store/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace tessaroll {

namespace {

bool copy_bytes(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return false;
    }
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

bool copy_database_file(const std::string& database_path, const std::string& destination) {
    // Copying onto the database itself would truncate it.
    if (same_file(database_path, destination))
        return false;
    {
        // Committed rows still in the write-ahead log belong in the copy.
        if (auto connection = Connection::open(database_path))
            connection->execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }

    FileDescriptor source(::open(database_path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (source.get() < 0 || fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    const std::filesystem::path target(destination);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor temporary(mkostemp(pattern.data(), O_CLOEXEC));
    if (temporary.get() < 0)
        return false;
    const bool copied = copy_bytes(source.get(), temporary.get()) &&
                        fchmod(temporary.get(), info.st_mode & 0777) == 0 && fsync(temporary.get()) == 0;
    if (!temporary.close() || !copied || std::rename(pattern.c_str(), destination.c_str()) != 0) {
        unlink(pattern.c_str());
        return false;
    }
    return true;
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
