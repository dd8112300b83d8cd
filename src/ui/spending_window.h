#pragma once

#include "reports/costs.h"
#include "reports/spending.h"
#include "ui/ui_context.h"

#include <string>
#include <vector>

namespace tessaroll {

namespace window_ids {
inline constexpr int SpendingWindow = 7;
} // namespace window_ids

namespace ids {
inline constexpr int SpendingCurrencyLabel = 1420;
inline constexpr int SpendingCurrencyPopup = 1421;
inline constexpr int SpendingViewButton = 1422;
inline constexpr int SpendingChart = 1423;
inline constexpr int SpendingTable = 1424;
inline constexpr int SpendingLegendLabel = 1425;
inline constexpr int SpendingPngButton = 1426;
inline constexpr int SpendingSvgButton = 1427;
inline constexpr int SpendingCloseButton = 1428;
} // namespace ids

// The months' bars in CURRENCY: "LABEL\nHEIGHT\nNAME[\nforecast]" as the chart takes them, the
// name saying the month and its amounts ("January 2025: paid €10, due nothing").
std::vector<std::string> spending_bars(const std::vector<MonthSpending>& months, const std::string& currency,
                                       const CurrencyStyle& style);

// The past twelve months' renewals and the next twelve months' due ones as bars per month, one
// currency at a time, with the same figures as a table one click away and the picture saved as
// PNG or SVG. Modal; returns when it is closed.
void show_spending(UiContext& ui);

} // namespace tessaroll
