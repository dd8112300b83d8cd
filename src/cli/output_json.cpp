/*
 * Builds JSON text by hand for the command-line reports: callers pass members and values that are
 * already serialized, and each helper only joins them, so keys are the only text escaped here. The
 * one-line forms (json_object, json_inline_array) are meant for nesting, while the line-broken
 * forms end in a newline and serve as a whole printed document.
 */
#include "cli/output_json.h"

#include "cli/output_text.h"
#include "exchange/json_export.h"

#include <cmath>

namespace tessaroll {

std::string json_string(const std::string& text) {
    return '"' + json_escape(text) + '"';
}

std::string json_cost(double cost) {
    return std::isfinite(cost) ? cost_text(cost) : json_string(cost_text(cost));
}

std::string json_count(const std::string& text) {
    // Only plain digits without a leading zero stay a bare number: "12" and "0" pass, but "007",
    // "-3" and "" become strings, because a JSON number cannot start with 0.
    const bool whole = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                       (text.size() == 1 || text[0] != '0');
    return whole ? text : json_string(text);
}

namespace {

std::string joined(const JsonMembers& members, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            text += separator;
        text += json_string(std::string(members[i].first)) + ": " + members[i].second;
    }
    return text;
}

} // namespace

std::string json_object(const JsonMembers& members) {
    return "{" + joined(members, ", ") + "}";
}

std::string json_object_lines(const JsonMembers& members) {
    return members.empty() ? "{}\n" : "{\n  " + joined(members, ",\n  ") + "\n}\n";
}

std::string json_inline_array(const std::vector<std::string>& values) {
    std::string array = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        array += (i > 0 ? ", " : "") + values[i];
    return array + "]";
}

std::string json_array(const std::vector<std::string>& values) {
    if (values.empty())
        return "[]\n";
    std::string array = "[\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        array += "  " + values[i] + (i + 1 < values.size() ? ",\n" : "\n");
    return array + "]\n";
}

} // namespace tessaroll
