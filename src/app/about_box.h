#pragma once

#include <string>

namespace tessaroll {

class Messages;
class Services;

// "Intel" on x86_64, "ARM64" on aarch64: the processor this build runs on.
std::string build_processor();

std::string about_box_title();
std::string about_box_message();

// The About box; "See My Other Apps" opens the maker's page of applications.
void show_about_box(Messages& messages, Services& services);

} // namespace tessaroll
