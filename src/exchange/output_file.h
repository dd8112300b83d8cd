#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tessaroll {

// A file created anew (or truncated) for writing. Every write and the close are
// checked, and a failed file is removed when it is a regular file, so no partial
// export is left behind looking complete.
class OutputFile {
  public:
    explicit OutputFile(const std::string& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool is_open() const { return file_ != nullptr; }
    void write(std::string_view bytes);
    // Marks the file as failed for a reason of the caller (a query that broke off).
    void fail() { failed_ = true; }
    // True when every byte reached the file; otherwise the partial file is gone.
    bool close();

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
    bool regular_ = false;
    bool failed_ = false;
};

} // namespace tessaroll
