#pragma once

#include "base/outcome.h"
#include "ui/ui_context.h"

namespace tessaroll {

// A message as the user meets it: the windows raised, its sound and its box with the icon, each as
// its kind calls for.
void show_message_box(UiContext& ui, const Message& message);

// The box an outcome carries, if any.
template <typename T> void show_message_box(UiContext& ui, const Outcome<T>& outcome) {
    if (outcome.message())
        show_message_box(ui, *outcome.message());
}

// A question as a box with Yes and No, raised and sounded as its kind calls for; true for Yes.
bool ask_question(UiContext& ui, const Message& question);

} // namespace tessaroll
