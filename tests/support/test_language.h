#pragma once

// Switches the catalogue a test program reads its texts from: "qps" (the pseudo-translation), "de",
// or "" for English.

#include "base/translation.h"

#include <cstdlib>

namespace tessaroll::testing {

inline void use_language(const char* language) {
    // LANGUAGE counts only where the messages locale is not plain C.
    setenv("LC_MESSAGES", *language ? "C.UTF-8" : "C", 1);
    setenv("LANGUAGE", language, 1);
    start_translations(TESSAROLL_TEST_LOCALE_DIR);
}

} // namespace tessaroll::testing
