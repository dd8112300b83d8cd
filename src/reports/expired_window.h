#pragma once

#include <string>

namespace tessaroll {

class Controls;
class Messages;
class Services;

// Lists the expired licences in their own floating window over MAIN_WINDOW, reusing the
// window when it is open already. Without expired licences nothing opens; the user is told
// so only when EXPIRED_REPORT_REQUESTED (false until the user first asks for the list).
void show_expired_licenses(Controls& controls, Messages& messages, Services& services,
                           const std::string& database_path, int main_window, bool expired_report_requested);

// Puts the selected row's name (with its version) on the clipboard.
void copy_expired_row(Controls& controls, Services& services);

void close_expired_window(Controls& controls, int main_window);

} // namespace tessaroll
