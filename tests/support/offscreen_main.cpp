// Runs Qt tests on the offscreen platform with one 1920 x 1080 screen and a private runtime folder.

#include "offscreen_app.h"

#include "platform/qt/qt_application.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
// Owned here and handed out by offscreen_application(); it is reset before the runtime folder is
// removed.
std::unique_ptr<tessaroll::QtApplication> application;
}

tessaroll::QtApplication& tessaroll::testing::offscreen_application() {
    return *application;
}

// When gtest only lists tests, main returns before any folder or application exists.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // mkdtemp rewrites the six X's in place, so the template must be a writable array; null means
    // no folder, and the program exits with 1.
    char folder_template[] = "/tmp/tessaroll-qt-XXXXXX";
    const char* folder = mkdtemp(folder_template);
    if (!folder)
        return 1;
    const std::string config = std::string(folder) + "/screens.json";
    // Qt's offscreen platform reads this screen list through the configfile option set below.
    std::ofstream(config) << R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,)"
                             R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);

    std::string error;
    application = tessaroll::QtApplication::start(argc, argv, error);
    if (!application) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    // The application goes first, then the folder that held its runtime files.
    application.reset();
    std::filesystem::remove_all(folder);
    return result;
}
