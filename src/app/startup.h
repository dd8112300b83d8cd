#pragma once

#include "platform/controls.h"
#include "ui/dispatch.h"
#include "ui/ui_context.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaroll {

struct UpdateState;

// The refusal of a screen that cannot hold a window of NEEDED outer size.
std::string screen_too_small_text(Size needed);

// The display whose frame holds the pointer, edges included, the later display winning;
// 0 when none holds it; -1 when there are no displays.
int desktop_under_pointer(const std::vector<Display>& screens, Point pointer);

// Whether the available area of the display under the pointer holds NEEDED: the main window with
// its menu bar and frame, in device-independent pixels.
bool screen_large_enough(const std::vector<Display>& screens, Point pointer, Size needed);

enum class StartupOutcome { ready, screen_too_small, no_window };

// Starts the silent update check of start-up; what it finds arrives later as an event, so the
// window never waits for the network.
using UpdateCheck = std::function<void()>;

// Start-up from the screen check to the menus, in its fixed order. With ready, the caller runs
// the event loop; otherwise the process ends.
StartupOutcome start_up(UiContext& ui, const std::vector<Display>& screens, Point pointer,
                        const UpdateCheck& update_check);

// Takes a copied key still waiting to be cleared off the clipboard, compacts the database (a failure
// to open it is ignored) and closes the main window with its children.
void shut_down(UiContext& ui);

// The shell's commands added to the main window's: preferences, About, user guide, update check.
// CHECK_ON_REQUEST starts the check the menu asks for; its answer arrives later as an event.
void add_shell_commands(UiContext& ui, CommandTable& table, UpdateState& update,
                        std::function<void()> check_on_request);

} // namespace tessaroll
