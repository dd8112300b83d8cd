#pragma once

#include <string>

namespace tessaroll {

class Controls;
class Facts;

// Fills TABLE with one row per value of COLUMN; leaves it empty when the database cannot be read.
void fill_breakdown_table(Controls& controls, const std::string& database_path, const std::string& column,
                          int table);

// The modal analytics report over every licence. MAIN_WINDOW is disabled while it is open,
// and every event but a click on Close is discarded until then.
void show_analytics(Controls& controls, const Facts& facts, const std::string& database_path,
                    int main_window);

} // namespace tessaroll
