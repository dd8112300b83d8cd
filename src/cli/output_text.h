#pragma once

#include "base/message.h"

#include <ostream>
#include <string>
#include <vector>

namespace tessaroll {

// A value on one line: backslash, line breaks, tab and the other control characters
// written as \\, \n, \r, \t and \xHH, so lines and tab-separated cells stay apart; C1
// controls and bidi overrides as \uHHHH, and bytes that are no UTF-8 as \xHH, so nothing
// stored can steer the terminal.
std::string single_line(const std::string& value);

// Cells escaped and joined by tabs.
std::string tab_line(const std::vector<std::string>& cells);

// A message box on a terminal: the title line, then the text; errors (stop icon) on ERR, the
// rest on OUT.
void print_message(std::ostream& out, std::ostream& err, const Message& message);

// A cost as the database writes a REAL as text: 0.99, 12.5, 12.0.
std::string cost_text(double cost);

} // namespace tessaroll
