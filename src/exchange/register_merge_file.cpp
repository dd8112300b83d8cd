#include "exchange/register_merge_file.h"

#include "base/file_handles.h"
#include "base/text.h"
#include "base/translation.h"
#include "exchange/file_stamp.h"
#include "exchange/output_file.h"
#include "store/connection.h"
#include "store/database_copy.h"
#include "store/merge_source.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tessaroll {

namespace {

Message not_merged(const std::string& other_path, const std::string& why) {
    // TRANSLATORS: %1 is the file merged from, %2 why it could not be.
    return {.title = tr("Error!"),
            .text = fill(tr("Could not merge the database from:\n%1\n%2\n"), {other_path, why}),
            .kind = MessageKind::failure};
}

std::string folder_of(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The register's committed pages into a new owner-only file beside it, put in place under KEPT
// (or KEPT-2, KEPT-3, ...) without replacing anything. The caller holds the write lock, so
// nothing commits between this copy and the merge.
Outcome<std::string> keep_register(const std::string& database_path, const std::string& kept) {
    std::string scratch = folder_of(database_path) + "/.tessaroll-merge-XXXXXX";
    const FileDescriptor made(mkostemp(scratch.data(), O_CLOEXEC));
    const auto not_kept = [&](const std::string& why) -> Outcome<std::string> {
        if (made.is_open())
            unlink(scratch.c_str());
        return failure(
            {.text = why},
            Message{.title = tr("Error!"),
                    .text =
                        // TRANSLATORS: %1 is the file the copy was to be, %2 why it could not be made.
                    fill(tr("Could not keep the database as it is at:\n%1\n(%2)\nNothing was merged.\n"),
                         {kept, why}),
                    .kind = MessageKind::failure});
    };
    if (!made.is_open())
        return not_kept(std::strerror(errno));
    {
        Reason why;
        std::optional<Connection> source = Connection::open(database_path, &why);
        std::optional<Connection> copy = Connection::open(scratch, &why);
        if (!source || !copy)
            return not_kept(why.text);
        PageCopy pages(*copy, *source);
        if (!pages.finish())
            return not_kept(pages.reason().text);
    }
    if (fsync(made.get()) != 0)
        return not_kept(std::strerror(errno));
    for (int n = 1; n < 100; ++n) {
        const std::string name = n == 1 ? kept : kept + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            sync_folder(folder_of(name));
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return not_kept(std::strerror(errno));
}

void list_licences(std::string& text, const char* what, const std::vector<MergedLicense>& licences) {
    for (const MergedLicense& licence : licences) {
        text += std::string(what) + "\t" + licence.uuid + "\t" + licence.app_name + "\t" + licence.version +
                "\t" + licence.vendor;
        for (std::size_t i = 0; i < licence.fields.size(); ++i)
            text += (i == 0 ? "\t" : ", ") + licence.fields[i];
        text += "\n";
    }
}

} // namespace

std::string kept_before_merge_path(const std::string& database_path, const Facts& facts) {
    return database_path + ".before-merge-" + sortable_stamp(facts);
}

Outcome<MergeDone> merge_register_file(const std::string& database_path, const std::string& other_path,
                                       bool dry_run, const Facts& facts) {
    if (same_file(database_path, other_path))
        return refusal(not_merged(other_path, tr("It is the license database itself.")),
                       {.text = tr("It is the license database itself.")});
    Outcome<std::optional<Connection>> source = open_merge_source(other_path);
    if (!source)
        return refusal(not_merged(other_path, source.reason().text), source.reason());
    Reason why;
    std::optional<Connection> target = Connection::open(database_path, &why);
    if (!target)
        return failure(
            why, not_merged(other_path, fill(tr("The license database cannot be opened (%1)."), {why.text})));
    MergeDone done;
    const std::string kept = kept_before_merge_path(database_path, facts);
    Outcome<MergeReport> merged = merge_register(*target, *source.value(), dry_run, [&]() -> Outcome<> {
        Outcome<std::string> kept_path = keep_register(database_path, kept);
        if (!kept_path)
            return kept_path.failure();
        done.kept = kept_path.value();
        return {};
    });
    if (!merged) {
        if (merged.message())
            return merged.failure();
        // The register is as it was: the transaction was rolled back; the kept copy stays.
        // TRANSLATORS: %1 is why the merge stopped.
        const std::string text = fill(tr("The database is as it was (%1)."), {merged.reason().text});
        Failure failed = merged.failure();
        failed.message = not_merged(other_path, text);
        return failed;
    }
    done.report = std::move(merged.value());
    return done;
}

std::string merge_report_text(const MergeDone& done, bool dry_run) {
    const MergeReport& report = done.report;
    std::string text;
    list_licences(text, "added", report.added);
    list_licences(text, "updated", report.updated);
    list_licences(text, "deleted", report.deleted);
    list_licences(text, "revived", report.revived);
    for (const MergeConflict& conflict : report.conflicts)
        text += "conflict\t" + conflict.uuid + "\t" + conflict.app_name + "\t" + conflict.field + "\tkept " +
                conflict.kept + "\tother " + conflict.other + "\n";
    // The lines above are read by scripts: their words stay. The counts below are for people.
    const auto count = [](const char* pattern, std::size_t n) { return fill(pattern, {std::to_string(n)}); };
    // TRANSLATORS: the first of the counts after a merge: "3 added, 1 updated, ...".
    text += count(trn("%1 added", "%1 added", report.added.size()), report.added.size());
    // TRANSLATORS: a count after "3 added", with the comma that joins it.
    text += count(trn(", %1 updated", ", %1 updated", report.updated.size()), report.updated.size());
    // TRANSLATORS: a count after "3 added, 1 updated", with the comma that joins it.
    text += count(trn(", %1 deleted", ", %1 deleted", report.deleted.size()), report.deleted.size());
    // TRANSLATORS: a count after "3 added, 1 updated", with the comma that joins it.
    text += count(trn(", %1 revived", ", %1 revived", report.revived.size()), report.revived.size());
    // TRANSLATORS: a count after "3 added, 1 updated", with the comma that joins it.
    text += count(trn(", %1 conflicts", ", %1 conflicts", report.conflicts.size()), report.conflicts.size());
    const auto renewals = static_cast<std::size_t>(report.renewals);
    // TRANSLATORS: the renewals a merge took in, after "3 added, ...", with the comma that joins it.
    text += count(trn(", %1 renewals", ", %1 renewals", renewals), renewals);
    const auto licenses = static_cast<std::size_t>(report.licenses);
    // TRANSLATORS: the licences in the register after a merge, ending the list of counts.
    text += dry_run ? count(trn("; %1 licenses after the merge (dry run: nothing was written)\n",
                                "; %1 licenses after the merge (dry run: nothing was written)\n", licenses),
                            licenses)
                    // TRANSLATORS: the licences in the register after a merge, ending the list of counts.
                    : count(trn("; %1 licenses\n", "; %1 licenses\n", licenses), licenses);
    if (!done.kept.empty())
        text += fill(tr("The database as it was is kept at:\n%1\n"), {done.kept});
    return text;
}

} // namespace tessaroll
