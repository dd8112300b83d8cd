#pragma once

#include <array>
#include <string>

namespace tessaroll {

// The three cells of one row of a report table.
using ReportRow = std::array<std::string, 3>;

// The cells joined by line feeds: how a multi-column list takes a row.
inline std::string join_cells(const ReportRow& row) {
    return row[0] + "\n" + row[1] + "\n" + row[2];
}

} // namespace tessaroll
