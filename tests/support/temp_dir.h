#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaroll::testing {

// A fresh folder under the system's temporary directory, removed with its content.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The names of the entries in FOLDER, sorted: to show that nothing was left behind.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

} // namespace tessaroll::testing
