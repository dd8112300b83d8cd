#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaroll {

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

// Standard Base64 alphabet, "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// Nothing when the text is not Base64.
std::optional<std::string> base64_decode(std::string_view text);

} // namespace tessaroll
