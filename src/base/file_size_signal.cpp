/*
 * Ignores SIGXFSZ, so an oversize write fails with EFBIG.
 */
#include "base/file_size_signal.h"

#include <csignal>

namespace tessaroll {

void ignore_file_size_signal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace tessaroll
