#include "exchange/backup.h"

#include "base/translation.h"
#include "exchange/output_file.h"
#include "store/connection.h"
#include "store/database_copy.h"

#include <sys/stat.h>

#include <string_view>

namespace tessaroll {

namespace {

// Committed rows still in the write-ahead log belong in the copy: true once every page of the
// log is in the file itself (or there is no log).
bool log_folded_in(const Connection& connection, const std::string& database_path) {
    if (const auto checkpoint = fold_log_into_file(connection); checkpoint && checkpoint->whole())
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
    const bool reading = begin_reading(*connection);
    if (!read_database_bytes(*connection, [&copy](std::string_view bytes) { copy.write(bytes); }))
        copy.fail();
    if (reading)
        end_reading(*connection);
    return copy.commit();
}

Outcome<> backup_database(const std::string& database_path, const std::string& destination) {
    struct stat info {};
    if (stat(database_path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || info.st_size == 0)
        return refusal(Message{.title = tr("Error!"),
                               .text = tr("No database file to back up.\n"),
                               .kind = MessageKind::failure_in_place});
    if (!copy_database_file(database_path, destination))
        return failure({}, Message{.title = tr("Error!"),
                                   .text = fill(tr("Could not back up database to:\n%1"), {destination}),
                                   .kind = MessageKind::failure});
    return {{},
            Message{.title = tr("Success!"),
                    .text = fill(tr("Database backup created at:\n%1"), {destination}),
                    .kind = MessageKind::announcement}};
}

} // namespace tessaroll
