#pragma once

#include "base/outcome.h"
#include "store/connection.h"

#include <optional>
#include <string>

namespace tessaroll {

// Another register file, opened to be read as data: read-only, defensive, with the schema's
// functions untrusted, so that nothing it holds (a trigger, a view, a default) runs here. Refused
// with the reason when it does not open, fails its integrity check, or has no real licenses
// table with every column by name.
Outcome<std::optional<Connection>> open_merge_source(const std::string& path);

} // namespace tessaroll
