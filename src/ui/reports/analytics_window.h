#pragma once

#include "reports/report_row.h"

#include <vector>

namespace tessaroll {

class Controls;
struct UiContext;

// One table row per report row, its cells in the table's columns.
void fill_breakdown_table(Controls& controls, int table, const std::vector<ReportRow>& rows);

// The modal analytics report over every licence. MainWindow is disabled while it is open, and
// every event but a click on Close is discarded until then. A register that cannot be read is
// told instead.
void show_analytics(UiContext& ui);

} // namespace tessaroll
