#pragma once

#include "ui/dispatch.h"

namespace tessaroll {

// Analytics (107 and its key 604), expired licences (109 and its key 607), the expired
// window's list (379) and Close button (380), and licences expiring soon (112) with their
// window's list (390) and Close button (391).
void add_report_commands(UiContext& ui, CommandTable& table);

} // namespace tessaroll
