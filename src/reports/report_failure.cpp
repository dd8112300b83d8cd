/*
 * Builds the failure a report returns when the register cannot be read, with translated text that
 * names the reason.
 */
#include "reports/report_failure.h"

#include "base/translation.h"

namespace tessaroll {

Failure unread_register(const Reason& why) {
    return failure(why, Message{.title = tr("Error!"),
                                .text = fill(tr("The license database could not be read: %1\n"), {why.text}),
                                .kind = MessageKind::failure});
}

} // namespace tessaroll
