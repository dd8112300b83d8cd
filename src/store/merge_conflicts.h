#pragma once

#include "base/outcome.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaroll {

// A value that lost a merge, kept in the register's conflict history, beside the value its
// licence holds now. Keys are shown as hidden_key; an attachment by its file name.
struct StoredConflict {
    std::int64_t id = 0;
    std::int64_t license_id = 0;
    std::string app_name;
    std::string field;
    std::string current;
    std::string other;
    std::string merged_at; // UTC, "yyyy-MM-ddTHH:mm:ss.sssZ"
};

// The kept values of the licences that still exist, the latest merge first.
Outcome<std::vector<StoredConflict>> merge_conflicts(const std::string& path);

// Puts the kept value CONFLICT_ID back into its licence, as a change made now, so that it wins
// the next merge on every copy; the value it replaces takes its place in the history. One
// write transaction. Refused with its box when the licence is gone or the value would give it
// the app name and version of another licence.
Outcome<> take_conflict_value(const std::string& path, std::int64_t conflict_id);

} // namespace tessaroll
