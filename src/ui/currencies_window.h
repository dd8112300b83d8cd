#pragma once

#include "store/exchange_rates.h"
#include "ui/ui_context.h"

#include <string>

namespace tessaroll {

namespace window_ids {
inline constexpr int CurrenciesWindow = 10;
} // namespace window_ids

namespace ids {
inline constexpr int CurrenciesConvertedLabel = 1440;
inline constexpr int CurrenciesConvertedField = 1441;
inline constexpr int CurrenciesConvertButton = 1442;
inline constexpr int CurrenciesListLabel = 1443;
inline constexpr int CurrenciesList = 1444;
inline constexpr int CurrenciesCodeLabel = 1445;
inline constexpr int CurrenciesCodeField = 1446;
inline constexpr int CurrenciesRateLabel = 1447;
inline constexpr int CurrenciesRateField = 1448;
inline constexpr int CurrenciesDateLabel = 1449;
inline constexpr int CurrenciesDatePicker = 1450;
inline constexpr int CurrenciesSetButton = 1451;
inline constexpr int CurrenciesDeleteButton = 1452;
inline constexpr int CurrenciesCloseButton = 1453;
} // namespace ids

// A row of the rates list: "EUR\n1.1\nUSD\n2026-01-01".
std::string currencies_row(const ExchangeRate& rate, const std::string& locale_identifier);

// The exchange rates the reports convert totals with: the converted currency, and a list of
// rates with fields to add, change (the same currency and date) and delete one. Modal; returns
// when it is closed.
void show_currencies(UiContext& ui);

} // namespace tessaroll
