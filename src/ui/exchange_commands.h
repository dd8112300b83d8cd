#pragma once

#include "ui/dispatch.h"

namespace tessaroll {

// The scanner import (101), the exports and the backup (104 to 106), the import of our own
// exports (113), the restore (114), and the attachment buttons (336 to 338).
void add_exchange_commands(UiContext& ui, CommandTable& table);

} // namespace tessaroll
