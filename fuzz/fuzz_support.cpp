#include "fuzz_support.h"

#include "store/schema.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessaroll::fuzzing {

const std::string& scratch_folder() {
    static const std::string folder = [] {
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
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
    static const std::string bytes = [] {
        const std::string made = scratch_folder() + "/template.db";
        bootstrap_database(made);
        bootstrap_database(made);
        return read_bytes(made);
    }();
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    write_bytes(path, bytes);
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string stored;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "\xC2\xA0") {
            ++i;
            continue;
        }
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            stored += text[i];
    }
    return stored;
}

} // namespace tessaroll::fuzzing
