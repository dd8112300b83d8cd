/*
 * Writes a file whole or not at all. The constructor refuses targets that reach the register or
 * hold something other than a regular file, removes temporaries left by dead writers, and opens an
 * owner-only temporary beside the target. write() collects bytes into it, and commit() flushes,
 * syncs, renames over the target and syncs the folder. The destructor unlinks any temporary still
 * named, so an uncommitted write leaves nothing. Once failed_ is set, later writes are skipped and
 * commit() fails; not_opened and committed turn that state into the caller's messages.
 */
#include "exchange/output_file.h"

#include "base/file_size_signal.h"
#include "base/translation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace tessaroll {

namespace {

// The engine's files beside the register: the register itself first.
constexpr std::string_view register_files[] = {"", "-wal", "-shm", "-journal"};

// Temporary files are named "." + target name + this mark + writer's process id + "-XXXXXX".
constexpr std::string_view temporary_mark = ".tessaroll-";
// Keeps the temporary name within the file system's limit of 255 bytes.
constexpr std::size_t longest_name_part = 200;

// Device and inode identify a file whatever path reaches it, so a hard link or symlink to the
// register compares equal to it.
struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

// What PATH names once every link is followed.
std::optional<Identity> identity_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

std::string folder_of(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name has an empty parent: "out.csv" gives ".", the working folder.
    return folder.empty() ? "." : folder;
}

std::string name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool reaches_register(const std::string& path, const std::string& database_path) {
    if (database_path.empty())
        return false;
    // The engine names its companion files after the register's real path.
    std::vector<std::string> registers = {database_path};
    // realpath allocates its result, which the unique_ptr frees; it is null when the register does
    // not exist, and then only the given path is checked.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(database_path.c_str(), nullptr),
                                                           &std::free);
    if (real)
        registers.emplace_back(real.get());

    const auto target = identity_of(path);
    const auto target_folder = identity_of(folder_of(path));
    const std::string target_name = name_of(path);
    for (const std::string& base : registers) {
        const auto base_folder = identity_of(folder_of(base));
        for (const std::string_view suffix : register_files) {
            const std::string file = base + std::string(suffix);
            // Only files that exist have an identity, so this catches links to an existing
            // register file.
            if (target && identity_of(file) == target)
                return true;
            // A companion the engine has not made yet is still the engine's.
            if (target_folder && target_folder == base_folder && target_name == name_of(file))
                return true;
        }
    }
    return false;
}

bool process_gone(std::string_view digits) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The digits must parse whole into a positive pid other than ours, and signal 0 must report
    // ESRCH; a process that exists but cannot be signalled (EPERM) counts as alive, so its
    // temporary stays.
    return error == std::errc() && end == digits.data() + digits.size() && pid > 0 && pid != getpid() &&
           kill(pid, 0) != 0 && errno == ESRCH;
}

// Temporary files for this target that a writer left when it was killed.
void remove_stale_temporaries(const std::string& folder, const std::string& prefix) {
    std::error_code error;
    // An unreadable folder sets error and the loop runs over nothing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const auto dash = rest.find('-');
        // After the prefix comes "pid-XXXXXX": in "1234-a1b2c3" the dash is at 4 and the size is
        // 11, so 11 - 4 == 7.
        if (dash != std::string_view::npos && rest.size() - dash == 7 && process_gone(rest.substr(0, dash)))
            unlink(entry.path().c_str());
    }
}

} // namespace

void sync_folder(const std::string& folder) {
    const FileDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.is_open())
        fsync(handle.get());
}

OutputFile::OutputFile(const std::string& path, const std::string& database_path) : path_(path) {
    ignore_file_size_signal();
    struct stat info {};
    // lstat does not follow links, so a symlink at the path is refused; a path that does not exist
    // yet is allowed.
    if (path.empty() || reaches_register(path, database_path) ||
        (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) {
        refused_ = true;
        return;
    }
    const std::string folder = folder_of(path);
    const std::string prefix = "." + name_of(path).substr(0, longest_name_part) + std::string(temporary_mark);
    remove_stale_temporaries(folder, prefix);
    temporary_ = folder + "/" + prefix + std::to_string(getpid()) + "-XXXXXX";
    // mkostemp writes the chosen name into temporary_ in place, which is then used by unlink and
    // rename.
    file_ = FileDescriptor(mkostemp(temporary_.data(), O_CLOEXEC));
    if (!file_.is_open()) {
        // Cleared so the destructor unlinks nothing.
        temporary_.clear();
        return;
    }
    // Licence keys and documents are for their owner only, whatever the umask.
    if (fchmod(file_.get(), 0600) != 0)
        failed_ = true;
}

OutputFile::~OutputFile() {
    file_.close();
    if (!temporary_.empty())
        unlink(temporary_.c_str());
}

void OutputFile::write(std::string_view bytes) {
    if (!file_.is_open() || failed_ || bytes.empty())
        return;
    // A large piece goes over as it is, after what was collected before it.
    if (bytes.size() >= buffer_size) {
        flush();
        // If flushing failed, the large piece is dropped as well.
        if (!failed_ && !write_all(file_.get(), bytes))
            failed_ = true;
        return;
    }
    buffer_ += bytes;
    if (buffer_.size() >= buffer_size)
        flush();
}

void OutputFile::flush() {
    if (!buffer_.empty() && !failed_ && !write_all(file_.get(), buffer_))
        failed_ = true;
    // Cleared even on failure, since failed_ stops all later output.
    buffer_.clear();
}

bool OutputFile::commit() {
    if (!file_.is_open())
        return false;
    flush();
    bool written = !failed_ && fsync(file_.get()) == 0;
    // Close always runs so the descriptor is released, and a close error also fails the commit.
    written = file_.close() && written;
    // The temporary sits in the target's folder so that rename replaces the target in one step.
    if (!written || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    // Cleared because the temporary's name now belongs to the committed target, which the
    // destructor must not unlink.
    temporary_.clear();
    sync_folder(folder_of(path_));
    return true;
}

namespace {

Message file_error(const std::string& text) {
    return {.title = tr("Error!"), .text = text, .kind = MessageKind::failure};
}

} // namespace

Failure not_opened(const OutputFile& file, const std::string& path) {
    if (file.refused())
        return refusal(file_error(fill(tr("Could not write file: %1"), {path})));
    return failure({}, file_error(fill(tr("Could not create file: %1"), {path})));
}

Outcome<> committed(OutputFile& file, const std::string& path, Message success) {
    if (!file.commit())
        return failure({}, file_error(fill(tr("Could not write file: %1"), {path})));
    return {{}, std::move(success)};
}

} // namespace tessaroll
