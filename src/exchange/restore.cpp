#include "exchange/restore.h"

#include "base/file_handles.h"
#include "base/text.h"
#include "base/translation.h"
#include "exchange/file_stamp.h"
#include "exchange/output_file.h"
#include "store/connection.h"
#include "store/database_copy.h"
#include "store/foreign_register.h"
#include "store/records.h"
#include "store/schema.h"
#include "store/write_transaction.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace tessaroll {

namespace {

// New registers have 16 KiB pages and incremental auto-vacuum (store/schema.cpp); a copy takes
// them too, unless the register it goes into has other pages that cannot change.
constexpr int default_page_size = 16384;

std::string folder_of(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

Message not_restored(const std::string& backup_path, const std::string& why) {
    // TRANSLATORS: %1 is the backup file, %2 why it could not be restored.
    return {.title = tr("Error!"),
            .text = fill(tr("Could not restore the database from:\n%1\n%2\n"), {backup_path, why}),
            .kind = MessageKind::failure};
}

Failure refused(const std::string& backup_path, const std::string& why) {
    return refusal(not_restored(backup_path, why), {.text = why});
}

// The register is as it was: the copy could not be made or written.
Failure unchanged(const std::string& backup_path, const Reason& why) {
    return failure({.text = why.text},
                   not_restored(backup_path, fill(tr("The database is as it was (%1)."), {why.text})));
}

Reason system_reason() {
    return {.text = std::strerror(errno)};
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

constexpr std::string_view scratch_prefix = ".tessaroll-restore-";
constexpr std::string_view import_copy_prefix = ".tessaroll-import-";
constexpr const char* engine_companions[] = {"-journal", "-wal", "-shm"};

void remove_with_companions(const std::string& path) {
    unlink(path.c_str());
    for (const char* companion : engine_companions)
        unlink((path + companion).c_str());
}

// A file in the register's folder, owner-only, removed again unless it is put in place. It is
// locked while it lives, so that a sweep tells it from one an interrupted restore left.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& database_path)
        : path_(folder_of(database_path) + "/" + std::string(scratch_prefix) + "XXXXXX"),
          lock_(mkostemp(path_.data(), O_CLOEXEC)) {
        if (!lock_.is_open() || flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
            why_ = system_reason();
            if (lock_.is_open())
                unlink(path_.c_str());
            path_.clear();
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        if (!path_.empty())
            remove_with_companions(path_);
    }

    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    const Reason& why() const { return why_; }

    // Synced, then renamed to TARGET: over whatever is there, or only to a free name.
    bool put_in_place(const std::string& target, bool replace) {
        const FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.is_open() || fsync(file.get()) != 0 || !renamed(target, replace)) {
            why_ = system_reason();
            return false;
        }
        for (const char* companion : engine_companions)
            unlink((path_ + companion).c_str());
        path_.clear();
        sync_folder(folder_of(target));
        return true;
    }

  private:
    bool renamed(const std::string& target, bool replace) const {
        if (replace)
            return std::rename(path_.c_str(), target.c_str()) == 0;
        if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without that flag: the name is looked at first.
        struct stat info {};
        if (lstat(target.c_str(), &info) == 0) {
            errno = EEXIST;
            return false;
        }
        return std::rename(path_.c_str(), target.c_str()) == 0;
    }

    std::string path_;
    FileDescriptor lock_;
    Reason why_;
};

// Whether the scratch file at PATH is one that no restore holds any longer.
bool stale_scratch(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    return file.is_open() && fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid() && flock(file.get(), LOCK_EX | LOCK_NB) == 0;
}

std::optional<Failure> fill_copy(Connection& copy, const ForeignRegister& source, int page_size,
                                 const std::string& backup_path) {
    {
        WriteTransaction filling(copy);
        if (!filling.began())
            return unchanged(backup_path, filling.reason());
        if (const Outcome<> copied = copy_foreign_rows(source, copy); !copied)
            return copied.kind() == OutcomeKind::refused ? refused(backup_path, copied.reason().text)
                                                         : unchanged(backup_path, copied.reason());
        if (!filling.commit())
            return unchanged(backup_path, filling.reason());
    }
    // The page layout changes only outside write-ahead logging.
    if (!use_rollback_journal(copy) || !lay_out_pages(copy, page_size))
        return unchanged(backup_path, copy.failure());
    if (const Outcome<> current = prepare_to_read(copy); !current)
        return unchanged(backup_path, current.reason());
    if (!use_write_ahead_log(copy))
        return unchanged(backup_path, copy.failure());
    return std::nullopt;
}

// SOURCE's rows in the empty file at PATH, under this version's own schema and with pages of
// PAGE_SIZE: nothing of the file but its rows reaches the register.
std::optional<Failure> prepare_copy(const ForeignRegister& source, const std::string& path, int page_size,
                                    const std::string& backup_path) {
    // Made, then brought up as a start-up brings a register: every index of this version.
    for (int pass = 0; pass < 2; ++pass) {
        if (const Outcome<> made = bootstrap_database(path); !made)
            return unchanged(backup_path, made.reason());
    }
    return with_connection(
        path, [&](Connection& copy) { return fill_copy(copy, source, page_size, backup_path); },
        [&](const Reason& why) { return unchanged(backup_path, why); });
}

Failure not_kept(const std::string& kept, const Reason& why) {
    return failure(
        why, Message{.title = tr("Error!"),
                     .text = fill(
                         // TRANSLATORS: %1 is the file the copy was to be, %2 why it could not be made.
                         tr("Could not keep the database as it is at:\n%1\n(%2)\nNothing was restored.\n"),
                         {kept, why.text}),
                     .kind = MessageKind::failure});
}

// Puts COPY in place as the kept copy KEPT, or KEPT-2, KEPT-3, ... so that no earlier one is lost.
Outcome<std::string> keep(ScratchFile& copy, const std::string& kept) {
    for (int n = 1; n < 100; ++n) {
        const std::string name = n == 1 ? kept : kept + "-" + std::to_string(n);
        if (copy.put_in_place(name, false))
            return name;
        if (errno != EEXIST)
            break;
    }
    return not_kept(kept, copy.why());
}

// Every page of the database at FROM into the one at TO; why not, when they could not be copied.
std::optional<Reason> copy_pages(const std::string& from, const std::string& to) {
    const auto not_opened = [](const Reason& why) { return why; };
    return with_connection(
        from,
        [&](const Connection& source) {
            return with_connection(
                to,
                [&](Connection& target) -> std::optional<Reason> {
                    PageCopy pages(target, source);
                    return pages.finish() ? std::nullopt : std::optional(pages.reason());
                },
                not_opened);
        },
        not_opened);
}

// The register as it is now, page by page: the caller holds its write lock, so nothing committed
// after this copy is lost when the restore writes.
Outcome<std::string> keep_pages(const std::string& database_path, const std::string& kept) {
    ScratchFile copy(database_path);
    if (!copy.made())
        return not_kept(kept, copy.why());
    if (const auto failed = copy_pages(database_path, copy.path()))
        return not_kept(kept, *failed);
    return keep(copy, kept);
}

// The file at FROM, byte for byte, into the file at TO.
std::optional<Reason> copy_bytes(const std::string& from, const std::string& to) {
    std::string why;
    const FileDescriptor source = open_regular_file(from, &why);
    if (!source.is_open())
        return Reason{.text = why};
    FileDescriptor target(::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!target.is_open())
        return system_reason();
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && !write_all(target.get(), {buffer.data(), static_cast<std::size_t>(got)})))
            return system_reason();
        if (got == 0)
            return target.close() ? std::nullopt : std::optional(system_reason());
    }
}

// Writes the copy into the register as one transaction that other connections see as a change,
// after keeping the register as it is. Nothing when the register takes no pages at all (not a
// database), so that its file is replaced instead.
std::optional<Outcome<std::string>> replace_pages(Connection& target, const Connection& copy,
                                                  const std::string& database_path, const std::string& kept,
                                                  const std::string& backup_path) {
    PageCopy pages(target, copy);
    if (!pages.lock()) {
        const Reason why = pages.reason();
        if (why.problem == Problem::damaged)
            return std::nullopt;
        return unchanged(backup_path, why);
    }
    Outcome<std::string> kept_path = keep_pages(database_path, kept);
    if (!kept_path)
        return kept_path;
    if (between_read_and_write)
        between_read_and_write();
    if (!pages.finish())
        return unchanged(backup_path, pages.reason());
    // The log now holds the whole register; it goes into the file where no reader stands in the way.
    fold_log_where_free(target);
    return kept_path;
}

// A register that is missing or no database at all: the old file is kept, the engine's files
// beside it (which it would replay over the copy) are removed, and the copy is renamed into its
// place.
Outcome<std::string> replace_file(const std::string& database_path, ScratchFile& prepared,
                                  const std::string& kept, const std::string& backup_path) {
    std::string kept_path;
    struct stat info {};
    if (stat(database_path.c_str(), &info) == 0 && info.st_size > 0) {
        ScratchFile copy(database_path);
        if (!copy.made())
            return not_kept(kept, copy.why());
        if (const auto failed = copy_bytes(database_path, copy.path()))
            return not_kept(kept, *failed);
        Outcome<std::string> kept_copy = keep(copy, kept);
        if (!kept_copy)
            return kept_copy;
        kept_path = kept_copy.value();
    }
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        if (unlink((database_path + companion).c_str()) != 0 && errno != ENOENT)
            return unchanged(backup_path, system_reason());
    }
    if (!prepared.put_in_place(database_path, true))
        return unchanged(backup_path, prepared.why());
    return kept_path;
}

// The register to write the copy into; nothing when there is none yet (missing or empty). The
// kept copy is read beside the restore's write lock, which only write-ahead logging allows: a
// register takes it at its second start, and here if it has not yet.
std::optional<Connection> open_target(const std::string& database_path) {
    struct stat info {};
    if (stat(database_path.c_str(), &info) != 0 || info.st_size == 0)
        return std::nullopt;
    std::optional<Connection> target = Connection::open(database_path);
    if (target && journal_mode(*target) != "wal")
        use_write_ahead_log(*target);
    return target;
}

// The page size the copy must have: a register in write-ahead logging takes no other.
int page_size_for(const std::optional<Connection>& target) {
    if (!target || journal_mode(*target) != "wal")
        return default_page_size;
    const int size = page_size_of(*target);
    return size > 0 ? size : default_page_size;
}

Message restored_message(const std::string& backup_path, const std::string& kept_path) {
    const std::string text =
        // TRANSLATORS: %1 is the backup file restored, %2 the copy of the database as it was.
        kept_path.empty() ? fill(tr("Database restored from:\n%1"), {backup_path})
                          : fill(tr("Database restored from:\n%1\nThe database as it was is kept at:\n%2"),
                                 {backup_path, kept_path});
    return {.title = tr("Success!"), .text = text, .kind = MessageKind::announcement};
}

} // namespace

void remove_stale_restore_files(const std::string& database_path) {
    const std::string folder = folder_of(database_path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The names mkostemp makes: a prefix and six characters. An import's copy holds keys too.
        const auto made_as = [&name](std::string_view prefix) {
            return name.starts_with(prefix) && name.size() == prefix.size() + 6;
        };
        if (!made_as(scratch_prefix) && !made_as(import_copy_prefix))
            continue;
        const std::string path = folder + "/" + name;
        if (stale_scratch(path))
            remove_with_companions(path);
    }
}

std::string kept_register_path(const std::string& database_path, const Facts& facts) {
    return database_path + ".before-restore-" + sortable_stamp(facts);
}

Outcome<std::string> restore_database(const std::string& database_path, const std::string& backup_path,
                                      const Facts& facts) {
    if (same_file(database_path, backup_path))
        return refused(backup_path, tr("It is the license database itself."));
    remove_stale_restore_files(database_path);
    std::string problem;
    std::optional<ForeignRegister> source = ForeignRegister::open(backup_path, problem);
    if (!source)
        return refused(backup_path, problem);
    if (source->license_count() > max_licenses)
        return refused(backup_path,
                       // TRANSLATORS: %1 is how many licences the file holds, %2 the most a register keeps.
                       fill(trn("It holds %1 licenses, more than the %2 a register keeps.",
                                "It holds %1 licenses, more than the %2 a register keeps.",
                                static_cast<unsigned long>(source->license_count())),
                            {std::to_string(source->license_count()), std::to_string(max_licenses)}));

    std::optional<Connection> target = open_target(database_path);
    ScratchFile prepared(database_path);
    if (!prepared.made())
        return unchanged(backup_path, prepared.why());
    if (auto failed = prepare_copy(*source, prepared.path(), page_size_for(target), backup_path))
        return *failed;
    source.reset();
    Reason why;
    std::optional<Connection> copy = Connection::open_read_only(prepared.path(), &why);
    if (!copy)
        return unchanged(backup_path, why);

    const std::string kept = kept_register_path(database_path, facts);
    std::optional<Outcome<std::string>> restored;
    if (target)
        restored = replace_pages(*target, *copy, database_path, kept, backup_path);
    copy.reset();
    target.reset();
    if (!restored)
        restored = replace_file(database_path, prepared, kept, backup_path);
    if (!*restored)
        return *restored;
    return {restored->value(), restored_message(backup_path, restored->value())};
}

} // namespace tessaroll
