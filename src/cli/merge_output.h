#pragma once

#include "store/register_merge.h"

#include <string>

namespace tessaroll {

// A merge conflict as merge and sync print it: one tab-separated line without its line feed,
// or one JSON object.
std::string conflict_line(const MergeConflict& conflict);
std::string conflict_json(const MergeConflict& conflict);

// "2 added, 0 updated, 0 deleted, 0 revived, 1 conflicts, 0 renewals" in the user's language.
std::string merge_counts_text(const MergeReport& report);

// "1 conflicts" and "5 licenses" of a merge's or a sync round's last line, in the user's language.
std::string conflict_count_text(std::size_t conflicts);
std::string license_count_text(std::size_t licenses);

} // namespace tessaroll
