#include "reports/costs.h"

#include "base/text.h"
#include "reports/format_amount.h"
#include "reports/report_failure.h"
#include "store/connection.h"
#include "store/sql_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>

namespace tessaroll {

namespace {

std::string lower_case(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return ascii_lower(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::string result;
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

} // namespace

double yearly_amount(double cost, const std::string& lower_case_interval) {
    if (!(cost > 0))
        return cost;
    if (lower_case_interval == "monthly")
        return cost * 12;
    if (lower_case_interval == "quarterly")
        return cost * 4;
    return cost;
}

Outcome<CostMaps> compute_costs(const std::string& database_path) {
    return with_connection(
        database_path, [](const Connection& connection) { return compute_costs(connection); },
        unread_register);
}

Outcome<CostMaps> compute_costs(const Connection& connection) {
    CostMaps maps;
    Query rows(connection, "SELECT type, cost, license_interval FROM licenses");
    while (rows.next()) {
        const std::string key = lower_case(rows.text(0));
        maps.yearly_cost_by_type[key] += yearly_amount(text_to_cost(rows.text(1)), lower_case(rows.text(2)));
        maps.count_by_type[key] += 1;
    }
    if (!rows.ok())
        return unread_register(connection.failure());
    return maps;
}

std::string cost_label(const std::string& key) {
    if (key.empty())
        return key;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(key);
    const int32_t first_length = unicode.moveIndex32(0, 1);
    icu::UnicodeString first = unicode.tempSubString(0, first_length);
    std::string label;
    first.toUpper(icu::Locale::getRoot()).append(unicode.tempSubString(first_length)).toUTF8String(label);
    return label;
}

CostReport cost_report(const CostMaps& maps, const std::string& currency_symbol,
                       const std::string& locale_identifier) {
    CostReport report;
    for (const auto& [key, yearly_cost] : maps.yearly_cost_by_type) {
        const auto count = maps.count_by_type.find(key);
        report.rows.push_back({cost_label(key),
                               std::to_string(count == maps.count_by_type.end() ? 0 : count->second),
                               currency_symbol + format_amount(yearly_cost, locale_identifier)});
        report.grand_total += yearly_cost;
    }
    return report;
}

std::string total_cost_text(double grand_total, const std::string& currency_symbol,
                            const std::string& locale_identifier) {
    return "Total Cost of Licenses is " + currency_symbol + format_amount(grand_total, locale_identifier);
}

} // namespace tessaroll
