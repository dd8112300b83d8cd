#pragma once

// A strict JSON reader (RFC 8259) for checking exported documents: strings must be well-formed
// UTF-8 without raw control characters; escapes, surrogate pairs and numbers as the RFC says.

#include <optional>
#include <string>
#include <vector>

namespace tessaroll::fuzzing {

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    std::string text;               // a string's UTF-8, a number's digits
    std::vector<JsonValue> items;   // an array's values, or an object's member values in order
    std::vector<std::string> names; // an object's member names, beside its values
};

// The document's one value, or nothing (with WHY) when it is not valid JSON.
std::optional<JsonValue> read_json(const std::string& document, std::string& why);

} // namespace tessaroll::fuzzing
