#pragma once

#include "ui/ui_context.h"

namespace tessaroll {

namespace window_ids {
inline constexpr int MergeConflictsWindow = 12;
} // namespace window_ids

namespace ids {
inline constexpr int ConflictsSummaryLabel = 1700;
inline constexpr int ConflictsList = 1701;
inline constexpr int ConflictsTakeButton = 1702;
inline constexpr int ConflictsCloseButton = 1703;
} // namespace ids

// The register's history of values that lost a merge, beside what each licence holds now: a
// modal window where Take Kept Value puts the selected value back into its licence (the value
// it replaces takes its place in the list) and Close ends it. Told in a box when there is none.
void show_merge_conflicts_window(UiContext& ui);

} // namespace tessaroll
