#include "exchange/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tessaroll {

OutputFile::OutputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    struct stat info {};
    // Only a regular file may be removed on failure: never a device such as /dev/full.
    regular_ = file_ && fstat(fileno(file_.get()), &info) == 0 && S_ISREG(info.st_mode);
}

OutputFile::~OutputFile() {
    if (file_)
        close();
}

void OutputFile::write(std::string_view bytes) {
    if (!file_ || failed_ || bytes.empty())
        return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        failed_ = true;
}

bool OutputFile::close() {
    if (!file_)
        return false;
    if (std::fflush(file_.get()) != 0)
        failed_ = true;
    if (std::fclose(file_.release()) != 0)
        failed_ = true;
    if (failed_ && regular_)
        unlink(path_.c_str());
    return !failed_;
}

} // namespace tessaroll
