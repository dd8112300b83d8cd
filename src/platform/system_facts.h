#pragma once

#include "platform/facts.h"

namespace tessaroll {

// The real facts of this machine and user; needs no display.
class SystemFacts final : public Facts {
  public:
    std::string full_user_name() const override;
    std::string os_version_string() const override;
    std::string locale_identifier() const override;
    std::string currency_code() const override;
    std::string currency_symbol() const override;
    std::string decimal_separator() const override;
    std::string time_zone() const override;
    std::string processor() const override;
    std::int64_t now_ms() const override;
};

// The architecture pop-up's entry for a processor named as the kernel names it: "Intel x64" for
// "x86_64", "ARM64" for "aarch64", "Other" for one the pop-up has no entry for.
std::string architecture_entry(const std::string& processor);

// The value of KEY in an os-release text (quotes removed), empty when absent.
std::string os_release_value(const std::string& os_release_text, const std::string& key);

} // namespace tessaroll
