#pragma once

// One of the program's modal windows on the real control layer, offscreen, over a register of its
// own, with a main window to be modal to; a script stands in for the user at each wait.

#include "platform/qt/qt_controls.h"
#include "qt_driver.h"
#include "ui/main_window_ids.h"
#include "ui/ui_context.h"

#include "fake_platform.h"
#include "report_fixture.h"
#include "scripted_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaroll::testing {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(
            real.open_window({.id = window_ids::MainWindow, .width = 300, .height = 200, .title = "Main"}));
        state.database_path = db.path;
    }

    // The rows the list ID shows.
    std::vector<std::string> items(int id) const {
        std::vector<std::string> texts;
        for (int i = 0; i < real.item_count(id); ++i)
            texts.push_back(real.item_text(id, i));
        return texts;
    }

    QtControls real;
    ScriptedControls controls{real};
    FakePlatform fake;
    ReportDatabase db;
    AppState state;
    UiContext ui{controls, fake.platform(), state, {}};
};

} // namespace tessaroll::testing
