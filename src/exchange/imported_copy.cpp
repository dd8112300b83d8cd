/*
 * Builds a short-lived register file beside the main one, fills it with parsed licences and their
 * identities and field stamps, and exposes it through connection() for a merge to read. create
 * makes and locks a uniquely named file, bootstraps the schema, opens a connection and begins a
 * stamped copy. add is then called once per licence and finish once at the end, with the highest
 * stamp add has seen. The destructor closes the connection and deletes the file and its side
 * files.
 */
#include "exchange/imported_copy.h"

#include "base/file_handles.h"
#include "store/exported_licenses.h"
#include "store/schema.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tessaroll {

std::unique_ptr<ImportedCopy> ImportedCopy::create(const std::string& database_path, Reason& why) {
    std::string folder = std::filesystem::path(database_path).parent_path().string();
    // A bare file name has an empty parent, so the copy goes in the current directory; mkostemp
    // replaces the six X's with a unique suffix.
    std::string path = (folder.empty() ? std::string(".") : folder) + "/.tessaroll-import-XXXXXX";
    // mkostemp makes it owner-only; the engine opens it again by name.
    FileDescriptor made(mkostemp(path.data(), O_CLOEXEC));
    // The lock is non-blocking, so a file somehow already locked fails at once; errno comes from
    // whichever call failed, and a file that was made but not locked is removed here.
    if (!made.is_open() || flock(made.get(), LOCK_EX | LOCK_NB) != 0) {
        why = {.text = std::strerror(errno)};
        if (made.is_open())
            unlink(path.c_str());
        return nullptr;
    }
    // From here on, an early return drops the copy, and its destructor deletes the file.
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
    if (!begin_stamped_copy(*copy->connection_)) {
        why = copy->connection_->failure();
        return nullptr;
    }
    return copy;
}

ImportedCopy::~ImportedCopy() {
    // The connection is closed before the files under it are unlinked.
    connection_.reset();
    // Besides the register file, this removes the WAL, shared-memory and rollback-journal files
    // the engine may have left.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        unlink((path_ + suffix).c_str());
}

ImportedCopy::Added ImportedCopy::add(const ParsedLicense& license) {
    Connection& connection = *connection_;
    // Tells a uniqueness refusal apart from any other failure of the last statement.
    const auto refused = [&connection] { return connection.failure().problem == Problem::duplicate; };
    if (!insert_exported_license(connection, license.values))
        return refused() ? Added::same_name : Added::failed;
    if (!add_license_identity(connection, connection.last_insert_id(), license.identity.uuid))
        return refused() ? Added::same_uuid : Added::failed;
    for (std::size_t i = 0; i < license.identity.stamps.size(); ++i) {
        const FieldStamp& stamp = license.identity.stamps[i];
        // A time of zero or less marks a column with no stamp; stamps[i] belongs to
        // exported_columns[i].
        if (stamp.time <= 0)
            continue;
        if (!add_field_stamp(connection, license.identity.uuid, exported_columns[i], stamp.time,
                             stamp.device))
            return Added::failed;
        // latest_ ends as the highest stamp time written and is handed to finish_stamped_copy.
        latest_ = std::max(latest_, stamp.time);
    }
    return Added::added;
}

bool ImportedCopy::finish() {
    return finish_stamped_copy(*connection_, latest_);
}

} // namespace tessaroll
