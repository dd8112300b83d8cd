#pragma once

#include "ui/dispatch.h"

namespace tessaroll {

// Sets the hook that building the main window calls to list expired licences at start-up.
void install_report_hook(UiContext& ui);

// Analytics (107 and its key 604), expired licences (109 and its key 607), the expired
// window's list (379) and Close button (380), and licences expiring soon (112) with their
// window's list (390) and Close button (391).
void add_report_commands(UiContext& ui, CommandTable& table);

} // namespace tessaroll
