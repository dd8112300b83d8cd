#pragma once

#include "store/renewals.h"
#include "ui/ui_context.h"

#include <string>
#include <vector>

namespace tessaroll {

namespace window_ids {
inline constexpr int RenewWindow = 6;
} // namespace window_ids

namespace ids {
inline constexpr int RenewSummaryLabel = 1400;
inline constexpr int RenewPaidOnLabel = 1401;
inline constexpr int RenewPaidOnPicker = 1402;
inline constexpr int RenewPriceLabel = 1403;
inline constexpr int RenewPriceField = 1404;
inline constexpr int RenewCurrencyLabel = 1405;
inline constexpr int RenewCurrencyField = 1406;
inline constexpr int RenewUntilLabel = 1407;
inline constexpr int RenewUntilPicker = 1408;
inline constexpr int RenewHistoryLabel = 1409;
inline constexpr int RenewHistoryList = 1410;
inline constexpr int RenewCancelButton = 1411;
inline constexpr int RenewButton = 1412;
} // namespace ids

// The current licence's renewal: a modal window with the day paid, the price and currency (the
// licence's own to start with), the new expiry date for a licence without an interval, and the
// licence's history of renewals. Renew records it and closes the window; a refusal is told and
// the window stays. The editor then shows the new expiry and price.
void show_renew_window(UiContext& ui);

// The current licence's renewals, one a line with what was paid, or that there are none.
std::string renewal_history_text(const std::vector<Renewal>& renewals);

// Shows the current licence's renewal history under the Renewals button, or hides it again.
void toggle_renewal_history(UiContext& ui);

} // namespace tessaroll
