#include "cli/merge_output.h"

#include "base/translation.h"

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

std::string merge_counts_text(const MergeReport& report) {
    const std::size_t added = report.added.size();
    const std::size_t updated = report.updated.size();
    const std::size_t deleted = report.deleted.size();
    const std::size_t revived = report.revived.size();
    const auto renewals = static_cast<unsigned long>(report.renewals);
    // TRANSLATORS: in a list of a merge's counts: licences added
    return fill(trn("%1 added", "%1 added", added), {std::to_string(added)}) + ", " +
           // TRANSLATORS: in a list of a merge's counts: licences updated
           fill(trn("%1 updated", "%1 updated", updated), {std::to_string(updated)}) + ", " +
           // TRANSLATORS: in a list of a merge's counts: licences deleted
           fill(trn("%1 deleted", "%1 deleted", deleted), {std::to_string(deleted)}) + ", " +
           // TRANSLATORS: in a list of a merge's counts: deleted licences brought back
           fill(trn("%1 revived", "%1 revived", revived), {std::to_string(revived)}) + ", " +
           conflict_count_text(report.conflicts.size()) + ", " +
           // TRANSLATORS: in a list of a merge's counts: renewals added to the history
           fill(trn("%1 renewals", "%1 renewals", renewals), {std::to_string(report.renewals)});
}

std::string conflict_count_text(std::size_t conflicts) {
    // TRANSLATORS: in a list of a merge's counts: values both copies changed
    return fill(trn("%1 conflicts", "%1 conflicts", conflicts), {std::to_string(conflicts)});
}

std::string license_count_text(std::size_t licenses) {
    // TRANSLATORS: in a list of a merge's counts: the licences in the register afterwards
    return fill(trn("%1 licenses", "%1 licenses", licenses), {std::to_string(licenses)});
}

} // namespace tessaroll
