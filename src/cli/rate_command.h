#pragma once

namespace tessaroll {

struct CommandContext;

// The exchange rates the reports convert totals with: list, set, delete, and the converted
// currency.
int rate_command(const CommandContext& context);

} // namespace tessaroll
