#include "cli/merge_output.h"

#include "cli/output_json.h"
#include "cli/output_text.h"

namespace tessaroll {

std::string conflict_line(const MergeConflict& conflict) {
    return tab_line(
        {"conflict", conflict.uuid, conflict.app_name, conflict.field, conflict.kept, conflict.other});
}

std::string conflict_json(const MergeConflict& conflict) {
    return json_object({{"uuid", json_string(conflict.uuid)},
                        {"app_name", json_string(conflict.app_name)},
                        {"field", json_string(conflict.field)},
                        {"kept", json_string(conflict.kept)},
                        {"other", json_string(conflict.other)}});
}

} // namespace tessaroll
