#pragma once

#include "base/outcome.h"
#include "store/connection.h"

#include <optional>
#include <string>

namespace tessaroll {

// Another register file, opened to be read as data as restore reads one (ForeignRegister), and
// kept query-only. Refused with the reason when ForeignRegister refuses it, a licence holds a
// value restore refuses (a NUL, bytes for a text, a price that is not finite), or its licenses
// table lacks a column the merge reads.
Outcome<std::optional<Connection>> open_merge_source(const std::string& path);

} // namespace tessaroll
