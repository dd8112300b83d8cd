/*
 * Gives a fuzz run one scratch folder and the helpers its targets share. The first call to
 * scratch_folder switches SQLite to in-memory files, so a register is placed by putting an empty
 * file on the disk and setting its in-memory bytes. put_fresh_register builds a template database
 * once and then copies its bytes to each new path. Failed checks go through broken, which prints
 * the reason and aborts.
 */
#include "fuzz_support.h"

#include "memory_vfs.h"

#include "base/file_handles.h"
#include "store/schema.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessaroll::fuzzing {

// The lambda runs once per process. It turns on the memory file system before any database can be
// opened, then makes a folder whose name mkdtemp completes.
const std::string& scratch_folder() {
    static const std::string folder = [] {
        keep_databases_in_memory();
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        // Static so that the captureless atexit lambda, which must convert to a plain function
        // pointer, can reach the path; mkdtemp rewrites its trailing XXXXXX in place.
        static std::string pattern = (base / "tessaroll-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            broken("cannot make a scratch folder under " + base.string());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
        });
        return pattern;
    }();
    return folder;
}

void put_fresh_register(const std::string& path) {
    // Built once: the template file is bootstrapped twice and its in-memory bytes are captured;
    // each later call only copies those bytes.
    static const std::string bytes = [] {
        const std::string made = scratch_folder() + "/template.db";
        bootstrap_database(made);
        bootstrap_database(made);
        return memory_file(made);
    }();
    put_register(path, bytes);
}

void put_register(const std::string& path, const std::string& bytes) {
    // The empty disk file lets a disk check for a regular file at the path pass, and it lets the
    // memory file system's open find an existing file without the create flag.
    if (!std::filesystem::exists(path))
        write_bytes(path, "");
    // Empties any log beside the database so that the engine takes the log for absent and reads
    // only the new bytes.
    forget_memory_file(path + "-wal");
    memory_file(path) = bytes;
}

// Plain reads of the whole file: a stream's buffer of its own cost more than these small files.
std::string read_bytes(const std::string& path) {
    // A failure to open or stat the file, or no value from read_exactly, gives an empty string, so
    // an absent file reads the same as an empty one.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file.is_open() || fstat(file.get(), &info) != 0)
        return {};
    return read_exactly(file.get(), static_cast<std::size_t>(info.st_size)).value_or(std::string());
}

void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both the open and the write, so a file that cannot be opened also
    // ends the run here.
    if (!out)
        broken("cannot write " + path);
}

void broken(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

std::string stored_text(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    // Spaces are trimmed before the deletions, so "\t a" keeps a leading space and becomes " a",
    // while " \ta " becomes "a".
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string stored;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The two bytes C2 A0 are removed together; i then skips the second byte.
        if (text.substr(i, 2) == "\xC2\xA0") {
            ++i;
            continue;
        }
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            stored += text[i];
    }
    return stored;
}

void check_refusal_place(const ReadError& error, std::string_view text) {
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    check(error.line >= 1 && error.line <= lines && error.column >= 1 && !error.what.empty(),
          "a refusal at line " + std::to_string(error.line) + ", column " + std::to_string(error.column));
}

} // namespace tessaroll::fuzzing
