/*
 * Sets the core size limit to zero, marks the process not dumpable, and wipes secret strings
 * before emptying them.
 */
#include "base/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstring>

namespace tessaroll {

void keep_memory_out_of_core_dumps() {
    const rlimit none{.rlim_cur = 0, .rlim_max = 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void forget_secret(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace tessaroll
