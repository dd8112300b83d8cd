#pragma once

#include "base/translation.h"
#include "ui/ui_context.h"

namespace tessaroll {

inline constexpr const char* touch_id_menu_text = N_("Use Touch ID to access sensitive data");

// The menu bar of MainWindow; the Touch ID item only when biometric authentication is available.
void build_menus(UiContext& ui);

// The items that need rows are enabled exactly while LicenseList shows at least one.
void update_menu_enabling(UiContext& ui);

} // namespace tessaroll
