#pragma once

#include <string>
#include <vector>

namespace tessaroll {

// Filters are shown as labels only: any file may be chosen and nothing is
// appended to a typed name.
struct FileFilter {
    std::string label;
    std::string pattern;
};

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The chosen full path, or the empty text on cancel.
    virtual std::string open_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
    virtual std::string save_file(const std::string& title, const std::string& proposed_name,
                                  const std::vector<FileFilter>& filters) = 0;
};

} // namespace tessaroll
