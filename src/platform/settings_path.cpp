/*
 * Builds the settings file's path from the environment: XDG_CONFIG_HOME when it is an absolute
 * path, else the .config folder under HOME, else the bare file name, relative to the working
 * directory.
 */
#include "platform/settings.h"

#include <cstdlib>

namespace tessaroll {

std::string settings_path_from_environment() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // A relative XDG_CONFIG_HOME is ignored, so the file never lands in a folder taken from the
    // working directory; an empty HOME counts as no HOME.
    if (config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    return folder.empty() ? "com.ovel.Tessaroll.conf" : folder + "/com.ovel.Tessaroll.conf";
}

} // namespace tessaroll
