#pragma once

#include "base/file_handles.h"
#include "base/outcome.h"

#include <string>
#include <string_view>

namespace tessaroll {

// A file written whole or not at all. The bytes go to a temporary file in the target's folder,
// readable by its owner only; commit() syncs it and renames it over the target, so a failure or
// an interruption leaves the previous file of that name as it was. The register at
// database_path, its write-ahead log, shared-memory index and journal are never written,
// whichever name or link reaches them, and only a regular file (or nothing) is replaced.
class OutputFile {
  public:
    OutputFile(const std::string& path, const std::string& database_path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // The path reaches the register or holds something other than a regular file.
    bool refused() const { return refused_; }
    // The temporary file could be created.
    bool is_open() const { return file_.is_open(); }
    // Collected and written a large piece at a time, so that a file of many rows costs few calls.
    void write(std::string_view bytes);
    // Marks the file as failed for a reason of the caller (a query that broke off).
    void fail() { failed_ = true; }
    // True when every byte is in place under the path; otherwise nothing of this write remains.
    bool commit();

    // What write() collects before it goes to the file.
    static constexpr std::size_t buffer_size = 1 << 20;

  private:
    void flush();

    std::string path_;
    std::string buffer_;
    std::string temporary_;
    FileDescriptor file_{-1};
    bool refused_ = false;
    bool failed_ = false;
};

// Makes the names in FOLDER durable (a rename into it); a folder that cannot be synced still holds them.
void sync_folder(const std::string& folder);

// A file at PATH that could not be opened for writing: "Could not write file: " where the path is
// refused (the register, something other than a regular file), "Could not create file: " otherwise.
Failure not_opened(const OutputFile& file, const std::string& path);

// Commits FILE: done with SUCCESS when every byte is in place, else failed with "Could not write file: ".
Outcome<> committed(OutputFile& file, const std::string& path, Message success);

} // namespace tessaroll
