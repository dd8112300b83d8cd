#pragma once

#include <string>

namespace tessaroll {

class Services;

// The guide that ships with the application, as a file:// URL: looked up as
// share/tessaroll/user-guide.html or docs/user-guide.html in EXECUTABLE_DIR and
// each folder above it (an installed prefix, a build tree, the source tree).
// The maker's web address when no copy is found.
std::string user_guide_url(const std::string& executable_dir);

// The user-guide command.
void open_user_guide(Services& services, const std::string& executable_dir);

} // namespace tessaroll
