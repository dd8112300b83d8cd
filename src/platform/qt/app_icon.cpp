/*
 * Asks the icon theme for the desktop file's name, else takes the built-in SVG.
 */
#include "platform/qt/app_icon.h"

#include <QGuiApplication>

namespace tessaroll {

QIcon application_icon() {
    return QIcon::fromTheme(QGuiApplication::desktopFileName(),
                            QIcon(QStringLiteral(":/icons/com.ovel.Tessaroll.svg")));
}

} // namespace tessaroll
