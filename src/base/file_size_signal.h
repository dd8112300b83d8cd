#pragma once

namespace tessaroll {

// From now on a write beyond the file-size limit (ulimit -f) fails with EFBIG, reported like
// any failed write, instead of ending the process part-way.
void ignore_file_size_signal();

} // namespace tessaroll
