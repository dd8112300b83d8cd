#pragma once

#include "ui/ui_context.h"

#include <functional>
#include <map>

namespace tessaroll {

using Handler = std::function<void(const Event&)>;

// Handlers by menu command id, control id and custom event number. Events without one are
// taken and ignored.
struct CommandTable {
    std::map<int, Handler> menu;
    std::map<int, Handler> control;
    std::map<int, Handler> custom;
};

// The commands this layer carries out itself: the About route, the list and its filters, the jump
// keys, the shortcut popover and deleting every licence. The shell adds its own; the editor,
// exchange and report commands are added to the same table by their owners.
CommandTable main_window_commands(UiContext& ui);

enum class LoopStep { go_on, quit };

// Quit (-4) and the main window's close button end the loop; everything else goes to its handler.
LoopStep dispatch_event(CommandTable& table, const Event& event);

// Takes one event at a time until Quit or the close button; the caller then shuts down.
void run_event_loop(UiContext& ui, CommandTable& table);

// The "key" rule after a command: MainWindow to the front and key, if it is visible.
void make_main_window_key(UiContext& ui);

// The Touch ID gate with the run's preference.
bool gate_allows(UiContext& ui);

void toggle_shortcuts_popover(UiContext& ui);
void confirm_and_delete_all(UiContext& ui);

} // namespace tessaroll
