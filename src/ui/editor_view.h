#pragma once

#include "ui/ui_context.h"

#include <vector>

namespace tessaroll {

// The controls show_editor shows and hides together: everything in the editor frame and the date picker.
const std::vector<int>& editor_control_ids();

// Shows or hides the editor, then applies the empty-state rule: the hint and the guide button show
// whenever no licence is current or the list is empty.
void show_editor(UiContext& ui, bool visible);

} // namespace tessaroll
