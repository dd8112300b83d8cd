/*
 * Each check returns a reason, either from strerror or translated, or nullopt when the path is
 * usable: unreadable relies on open_regular_file, unwritable on stat and access.
 */
#include "cli/file_access.h"

#include "base/file_handles.h"
#include "base/translation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tessaroll {

std::optional<std::string> unreadable(const std::string& path) {
    std::string why;
    if (!open_regular_file(path, &why).is_open())
        return why;
    return std::nullopt;
}

std::optional<std::string> unwritable(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return std::strerror(EISDIR);
        if (!S_ISREG(info.st_mode))
            // TRANSLATORS: why a path cannot be used
            return tr("not a regular file");
        return std::nullopt;
    }
    // Only a missing file goes on to checking its folder; any other stat error, such as a denied
    // search, is reported as it is.
    if (errno != ENOENT)
        return std::strerror(errno);
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "out.csv" has an empty parent path, so the current folder is checked.
    if (folder.empty())
        folder = ".";
    if (stat(folder.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return std::strerror(ENOTDIR);
    // Creating an entry needs both write and search permission on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

} // namespace tessaroll
