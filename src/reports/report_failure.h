#pragma once

#include "base/outcome.h"

namespace tessaroll {

// A report that could not read the register says so, with the reason, instead of reading as
// though there were no licences.
Failure unread_register(const Reason& why);

} // namespace tessaroll
