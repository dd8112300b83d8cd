#pragma once

#include <QIcon>

namespace tessaroll {

// The icon theme's picture named after the desktop file (so that a theme can restyle it), else the
// picture built into the program. Windows and message boxes show it.
QIcon application_icon();

} // namespace tessaroll
