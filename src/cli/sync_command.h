#pragma once

namespace tessaroll {

struct CommandContext;

// One round with the sync folder: merges the other machines' snapshots, writes this one's.
int sync_command(const CommandContext& context);

} // namespace tessaroll
