#include "reports/report_failure.h"

namespace tessaroll {

Failure unread_register(const Reason& why) {
    return failure(why, Message{.title = "Error!",
                                .text = "The license database could not be read: " + why.text + "\n",
                                .kind = MessageKind::failure});
}

} // namespace tessaroll
