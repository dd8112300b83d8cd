#pragma once

namespace tessaroll {

// Windows and controls of the two reports, numbered as the dispatch knows them.
enum ReportWindowId {
    AnalyticsWindow = 1,
    ExpiredLicensesWindow = 4,
    ExpiringLicensesWindow = 5,
};

enum ReportControlId {
    CostTable = 347,
    AnalyticsTabs = 359,
    CategoryTable = 360,
    LicenseTypeTable = 361,
    AppTypeTable = 362,
    PlatformTable = 363,
    ArchitectureTable = 364,
    AnalyticsCloseButton = 365,
    ExpiredList = 379,
    ExpiredCloseButton = 380,
    ExpiringList = 390,
    ExpiringCloseButton = 391,
    // Never addressed by the dispatch; numbered clear of the other windows' spare ids.
    TotalCostLabel = 1365,
    ExpiredHintLabel = 1380,
    ExpiringHintLabel = 1390,
};

} // namespace tessaroll
