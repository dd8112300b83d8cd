#pragma once

#include <cstdint>
#include <string>

namespace tessaroll {

// Facts about the user and the machine; tests pass fixed ones.
class Facts {
  public:
    virtual ~Facts() = default;
    virtual std::string full_user_name() const = 0;
    // In the form word, space, version number, space, more: "Version 12 (bookworm)".
    virtual std::string os_version_string() const = 0;
    // ICU locale identifier such as "en_US" or "de_DE".
    virtual std::string locale_identifier() const = 0;
    // ISO 4217 code of the locale's currency, empty when the locale has none.
    virtual std::string currency_code() const = 0;
    virtual std::string currency_symbol() const = 0;
    // The decimal separator of the numbers the user types ("." or "," mostly).
    virtual std::string decimal_separator() const = 0;
    // IANA time-zone identifier used for local dates and times.
    virtual std::string time_zone() const = 0;
    // The processor as the kernel names it: "x86_64", "aarch64".
    virtual std::string processor() const = 0;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t now_ms() const = 0;
};

} // namespace tessaroll
