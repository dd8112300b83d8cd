#pragma once

// The maker's web addresses, kept together so that a packager can point them elsewhere.
// The version file can also be overridden at run time with TESSAROLL_VERSION_URL.

namespace tessaroll {

inline constexpr const char* version_file_address = "https://tessaroll.ovel.example/version.txt";
inline constexpr const char* download_address = "https://tessaroll.ovel.example/download/Tessaroll.tar.gz";
// Only used when the guide that ships with the application cannot be found.
inline constexpr const char* user_guide_address = "https://tessaroll.ovel.example/user-guide.html";
inline constexpr const char* other_apps_address = "https://ovel.example/apps/";

} // namespace tessaroll
