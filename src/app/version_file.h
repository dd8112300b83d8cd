#pragma once

#include <string>

namespace tessaroll {

inline constexpr int update_available_event = 69616;
inline constexpr int up_to_date_event = 69617;

// What the checks of one run have learnt; lost when the application ends.
struct UpdateState {
    std::string announced_version; // a fetched version, or app_version after "No Thanks!"
    std::string release_notes;     // one line per note, each followed by a line feed
};

// Applies a fetched version file to STATE. Returns the custom event to post:
// update_available_event, up_to_date_event, or 0 for none.
int evaluate_version_file(UpdateState& state, const std::string& body, bool report_when_current);

} // namespace tessaroll
