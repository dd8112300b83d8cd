// The application's icon: the icon theme's picture when a theme has one, else the built-in one.

#include "platform/qt/app_icon.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <fstream>

namespace tessaroll::testing {
namespace {

class AppIcon : public ::testing::Test {
  protected:
    ~AppIcon() override { QIcon::setThemeSearchPaths(saved_paths); }

    // Our icon as a plain square of COLOUR in a hicolor theme under DIR, where a package puts it,
    // and the current theme there too, inheriting from hicolor as every theme does.
    static void install_theme_icon(const std::filesystem::path& dir, Qt::GlobalColor colour) {
        const std::filesystem::path current = dir / QIcon::themeName().toStdString();
        std::filesystem::create_directories(current);
        std::ofstream(current / "index.theme") << "[Icon Theme]\nName=Current\nInherits=hicolor\n";
        const std::filesystem::path hicolor = dir / "hicolor";
        std::filesystem::create_directories(hicolor / "32x32/apps");
        std::ofstream(hicolor / "index.theme") << "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
                                                  "[32x32/apps]\nSize=32\nType=Fixed\n";
        QImage square(32, 32, QImage::Format_ARGB32);
        square.fill(colour);
        ASSERT_TRUE(
            square.save(QString::fromStdString((hicolor / "32x32/apps/com.ovel.Tessaroll.png").string())));
    }

    static QRgb pixel(const QIcon& icon, int x, int y) {
        return icon.pixmap(128, 128).toImage().scaled(128, 128).pixel(x, y);
    }

    const QStringList saved_paths = QIcon::themeSearchPaths();
};

TEST_F(AppIcon, ThemeFirstThenTheBuiltInCard) {
    TempDir dir;
    install_theme_icon(dir.path() / "themed", Qt::red);
    QIcon::setThemeSearchPaths({QString::fromStdString((dir.path() / "themed").string())});
    EXPECT_EQ(pixel(application_icon(), 64, 64), qRgb(255, 0, 0));

    // Without it: the card's title band and its face, drawn from the built-in picture.
    QIcon::setThemeSearchPaths({QString::fromStdString(dir.path().string())});
    const QIcon built_in = application_icon();
    ASSERT_FALSE(built_in.isNull());
    EXPECT_EQ(pixel(built_in, 60, 32), qRgb(0x1f, 0x8a, 0x9c));
    EXPECT_EQ(pixel(built_in, 96, 44), qRgb(0xfb, 0xf7, 0xec));
}

TEST_F(AppIcon, WindowsAndBoxesShowIt) {
    const QIcon window_icon = QApplication::windowIcon();
    ASSERT_FALSE(window_icon.isNull());
    EXPECT_EQ(pixel(window_icon, 60, 32), qRgb(0x1f, 0x8a, 0x9c));
}

} // namespace
} // namespace tessaroll::testing
