#pragma once

// Windows and controls of the report windows, numbered as the dispatch knows them.

namespace tessaroll {

namespace window_ids {
inline constexpr int AnalyticsWindow = 1;
inline constexpr int ExpiredLicensesWindow = 4;
inline constexpr int ExpiringLicensesWindow = 5;
} // namespace window_ids

namespace ids {
inline constexpr int CostTable = 347;
inline constexpr int AnalyticsTabs = 359;
inline constexpr int CategoryTable = 360;
inline constexpr int LicenseTypeTable = 361;
inline constexpr int AppTypeTable = 362;
inline constexpr int PlatformTable = 363;
inline constexpr int ArchitectureTable = 364;
inline constexpr int AnalyticsCloseButton = 365;
inline constexpr int ExpiredList = 379;
inline constexpr int ExpiredCloseButton = 380;
inline constexpr int ExpiringList = 390;
inline constexpr int ExpiringCloseButton = 391;
// Never addressed by the dispatch; numbered clear of the other windows' spare ids.
inline constexpr int TotalCostLabel = 1365;
inline constexpr int ConvertedTotalLabel = 1366;
inline constexpr int ExpiredHintLabel = 1380;
inline constexpr int ExpiringHintLabel = 1390;
} // namespace ids

} // namespace tessaroll
