#include "platform/controls.h"

namespace tessaroll {

namespace {

// Set and read on the main thread only: the signal handlers hand over through a pipe.
std::optional<Event> requested;

} // namespace

void request_quit(const Event& quit) {
    if (!requested)
        requested = quit;
}

std::optional<Event> quit_request() {
    return requested;
}

} // namespace tessaroll
