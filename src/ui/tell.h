#pragma once

#include "base/outcome.h"
#include "ui/ui_context.h"

namespace tessaroll {

// What the user sees of a message: the windows raised where it says so, its sound, its box.
void tell(Messages& messages, Services& services, const Message& message);
void tell(UiContext& ui, const Message& message);

// The box an outcome carries, if any.
template <typename T> void tell(UiContext& ui, const Outcome<T>& outcome) {
    if (outcome.message())
        tell(ui, *outcome.message());
}

// A question as a box with Yes and No, raised and sounded as tell does; true for Yes.
bool ask(UiContext& ui, const Message& question);

} // namespace tessaroll
