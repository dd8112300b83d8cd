#pragma once

#include "reports/expiring.h"

#include <string>
#include <vector>

namespace tessaroll {

struct UiContext;

// Lists the licences expiring within the ExpiryWarningDays preference in their own floating window
// over MainWindow, soonest first, reusing the window when it is open. None, a warning switched off
// and a register that cannot be read are each told in a box.
void show_expiring_licenses(UiContext& ui);

// Puts the selected row's name (with its version) on the clipboard.
void copy_expiring_row(UiContext& ui);

void close_expiring_window(UiContext& ui);

// At start-up, once the expired window (if start-up opened one) is closed: a desktop notification
// naming the licences that expire soon; clicking it asks for the window as the menu item does.
// Nothing when none expire soon, the warning is off or the register cannot be read.
void offer_expiring_notice(UiContext& ui);
void send_expiring_notice(UiContext& ui);

// The notification's title and text.
std::string expiring_notice_summary(std::size_t count, int days);
std::string expiring_notice_body(const std::vector<DatedLicense>& licenses);

} // namespace tessaroll
