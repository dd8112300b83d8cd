#pragma once

#include "reports/report_row.h"

#include <string>
#include <vector>

namespace tessaroll {

class Controls;
class Facts;

// One table row per report row, its cells in the table's columns.
void fill_breakdown_table(Controls& controls, int table, const std::vector<ReportRow>& rows);

// The modal analytics report over every licence. MAIN_WINDOW is disabled while it is open,
// and every event but a click on Close is discarded until then.
void show_analytics(Controls& controls, const Facts& facts, const std::string& database_path,
                    int main_window);

} // namespace tessaroll
