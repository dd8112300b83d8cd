#pragma once

#include "ui/dispatch.h"

namespace tessaroll {

// The custom event that asks whether another process changed the register.
inline constexpr int register_check_event = 69618;
// How often the window looks, besides whenever it is activated.
inline constexpr int register_check_interval_ms = 1000;

// Another process changed the register: the list runs its query again and keeps the selected
// licence selected while it is listed; the editor shows the current licence as stored now unless
// the user has changed it, whose edits stay for Save to merge. A register that cannot be read
// now is left as shown, to be tried again at the next look.
void follow_register_changes(UiContext& ui);

// The editor shows the current licence as stored now, the user's changes dropped, or no licence
// when it is gone: after the register was replaced.
void reload_current_license(UiContext& ui);

// Watches the register from now on (the engine's change counter, on a connection kept for it).
void watch_register(UiContext& ui, CommandTable& table);
// Ends the watch and closes its connection.
void stop_watching_register(CommandTable& table);

} // namespace tessaroll
