#pragma once

#include "platform/controls.h"
#include "platform/platform.h"
#include "store/license_merge.h"
#include "store/search.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

// What the list was last asked to show: the search text and the three filter values.
struct ListQuery {
    std::string search_text;
    std::string category_filter;
    std::string type_filter;
    std::string app_type_filter;
};

// The process-wide state of a run; a test makes a fresh one.
struct AppState {
    std::string database_path;
    std::string executable_dir;
    std::int64_t current_record_id = -1;
    std::vector<std::int64_t> record_ids; // the ids of LicenseList's rows, in row order
    ListQuery list_query;
    // The current licence as the editor loaded it, so that Save keeps what others changed since.
    std::optional<LoadedLicense> loaded_license;
    FilterSegment filter_segment = FilterSegment::category;
    bool touch_id = false; // the preference
    // The update check at start-up and as "Check for Updates"; off, the network is never used.
    bool update_check = true;
    bool expired_report_requested = false;
    // The notice of licences expiring soon waits for the expired window that start-up opened.
    bool expiring_notice_pending = false;
    int os_major_version = 0;
    // Editor pop-ups showing an extra entry for a stored text that is none of their own entries.
    std::vector<int> popups_with_extra_entry;
};

// What the main window's code works with.
struct UiContext {
    Controls& controls;
    Platform platform;
    AppState& state;
    // Filled in by the editor; doing nothing until then.
    std::function<void(std::int64_t id)> load_license_form;
};

} // namespace tessaroll
