/*
 * Finds the user guide shipped with the application by walking from the executable's folder toward
 * the root. It opens that copy, or the web address, through open_web_link.
 */
#include "app/user_guide.h"

#include "app/update_check.h"
#include "base/text.h"
#include "build_config.h"

#include <filesystem>
#include <system_error>

namespace tessaroll {

std::string user_guide_url(const std::string& executable_dir) {
    namespace fs = std::filesystem;
    if (executable_dir.empty())
        return user_guide_address;
    std::error_code error;
    // Any error while resolving the folder falls back to the web address.
    fs::path folder = fs::weakly_canonical(fs::absolute(executable_dir, error), error);
    if (error)
        return user_guide_address;
    for (;;) {
        for (const char* relative : {"share/tessaroll/user-guide.html", "docs/user-guide.html"}) {
            const fs::path candidate = folder / relative;
            if (fs::is_regular_file(candidate, error))
                return "file://" + percent_encoded(candidate.string());
        }
        // Stops at the root, whose parent path is itself: from /opt/app/bin it tries /opt/app/bin,
        // /opt/app, /opt and then / before giving up.
        if (!folder.has_parent_path() || folder.parent_path() == folder)
            return user_guide_address;
        folder = folder.parent_path();
    }
}

void open_user_guide(Services& services, const std::string& executable_dir) {
    open_web_link(services, user_guide_url(executable_dir));
}

} // namespace tessaroll
