#pragma once

#include <string>

namespace tessaroll {

// A text cell that a spreadsheet would run as a formula (it begins with "=", "+", "-", "@", a tab or
// a carriage return and is no plain number) is written with a leading apostrophe, which spreadsheets
// show as text. A text that already begins with apostrophes before such a start gains one more, so
// that reading it back gives every text byte for byte.
std::string guarded_cell(const std::string& text);

// The cell's text as guarded_cell was given it.
std::string unguarded_cell(const std::string& cell);

} // namespace tessaroll
