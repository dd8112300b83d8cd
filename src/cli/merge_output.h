#pragma once

#include "store/register_merge.h"

#include <string>

namespace tessaroll {

// A merge conflict as merge and sync print it: one tab-separated line without its line feed,
// or one JSON object.
std::string conflict_line(const MergeConflict& conflict);
std::string conflict_json(const MergeConflict& conflict);

} // namespace tessaroll
