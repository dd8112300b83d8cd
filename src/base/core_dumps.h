#pragma once

#include <string>

namespace tessaroll {

// The process holds licence keys in its memory: no core dump may write them to a file, and no
// other process of the user may read that memory through the debugger interface. Both programs
// call this first, as password managers do.
void keep_memory_out_of_core_dumps();

// Overwrites the bytes of a secret the code is done with (the compiler may not drop the write),
// then empties it.
void forget_secret(std::string& secret);

} // namespace tessaroll
