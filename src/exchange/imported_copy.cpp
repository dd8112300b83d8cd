#include "exchange/imported_copy.h"

#include "base/file_handles.h"
#include "store/schema.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tessaroll {

namespace {} // namespace

std::unique_ptr<ImportedCopy> ImportedCopy::create(const std::string& database_path, Reason& why) {
    std::string folder = std::filesystem::path(database_path).parent_path().string();
    std::string path = (folder.empty() ? std::string(".") : folder) + "/.tessaroll-import-XXXXXX";
    // mkostemp makes it owner-only; the engine opens it again by name.
    FileDescriptor made(mkostemp(path.data(), O_CLOEXEC));
    if (!made.is_open() || flock(made.get(), LOCK_EX | LOCK_NB) != 0) {
        why = {.text = std::strerror(errno)};
        if (made.is_open())
            unlink(path.c_str());
        return nullptr;
    }
    std::unique_ptr<ImportedCopy> copy(new ImportedCopy(path));
    copy->lock_ = std::move(made);
    if (const Outcome<> made = bootstrap_database(path); !made) {
        why = made.reason();
        return nullptr;
    }
    copy->connection_ = Connection::open(path, &why);
    if (!copy->connection_)
        return nullptr;
    // Written by hand, stamps and all, with the triggers quiet; a device of none, so that the
    // register merging it keeps no trace of a copy that lives for one import.
    if (!copy->connection_->execute("UPDATE tsr_clock SET quiet = 1 WHERE id = 1; UPDATE tsr_device SET "
                                    "device = '' WHERE id = 1; BEGIN;")) {
        why = copy->connection_->failure();
        return nullptr;
    }
    return copy;
}

ImportedCopy::~ImportedCopy() {
    connection_.reset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        unlink((path_ + suffix).c_str());
}

ImportedCopy::Added ImportedCopy::add(const ParsedLicense& license) {
    Connection& connection = *connection_;
    if (!connection.execute(exported_columns_insert(), license.values))
        return connection.error_code() == SQLITE_CONSTRAINT ? Added::same_name : Added::failed;
    const std::string identity[] = {std::to_string(connection.last_insert_id()), license.identity.uuid};
    if (!connection.execute("INSERT INTO tsr_identity (license_id, uuid) VALUES (?1, ?2)", identity))
        return connection.error_code() == SQLITE_CONSTRAINT ? Added::same_uuid : Added::failed;
    for (std::size_t i = 0; i < license.identity.stamps.size(); ++i) {
        const FieldStamp& stamp = license.identity.stamps[i];
        if (stamp.time <= 0)
            continue;
        const std::string values[] = {license.identity.uuid, std::string(exported_columns[i]),
                                      std::to_string(stamp.time), stamp.device};
        if (!connection.execute("INSERT INTO tsr_stamps (uuid, field, stamp, device) VALUES (?1, ?2, "
                                "CAST(?3 AS INTEGER), ?4)",
                                values))
            return Added::failed;
        latest_ = std::max(latest_, stamp.time);
    }
    return Added::added;
}

bool ImportedCopy::finish() {
    const std::string latest[] = {std::to_string(latest_)};
    // The register that wrote the file had taken in every device's changes up to the latest the
    // file carries from it: a value it overwrote since is no conflict.
    return connection_->execute("UPDATE tsr_clock SET now = max(now, CAST(?1 AS INTEGER)) WHERE id = 1",
                                latest) &&
           connection_->execute(
               "INSERT OR REPLACE INTO tsr_seen (device, stamp) SELECT device, max(stamp) FROM "
               "tsr_stamps WHERE device <> '' GROUP BY device") &&
           connection_->execute("COMMIT");
}

} // namespace tessaroll
