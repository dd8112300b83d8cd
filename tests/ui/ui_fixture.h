#pragma once

#include "platform/qt/qt_controls.h"
#include "store/connection.h"
#include "store/schema.h"
#include "ui/dispatch.h"
#include "ui/main_window_ids.h"
#include "ui/ui_context.h"

#include "fake_platform.h"
#include "qt_driver.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaroll::testing {

// The main window's code on the real control layer offscreen, over a fresh database, with the
// other seams faked.
class UiTest : public ::testing::Test {
  protected:
    UiTest() {
        state.database_path = dir.file("tsr_licenses.db");
        bootstrap_database(state.database_path);
        ui.load_license_form = [this](std::int64_t id) { loaded.push_back(id); };
    }
    ~UiTest() override {
        controls.close_window(window_ids::MainWindow);
        Event leftover;
        while (poll_event(controls, leftover)) {
        }
    }

    void sql(const std::string& text) {
        auto connection = Connection::open(state.database_path);
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(connection->execute(text)) << connection->error_message() << "\n" << text;
    }

    int count(const std::string& query) {
        auto connection = Connection::open(state.database_path);
        if (!connection)
            return -1;
        Query q(*connection, query);
        return q.next() ? q.integer(0) : -1;
    }

    std::vector<std::string> items(int id) const {
        std::vector<std::string> texts;
        for (int i = 0; i < controls.item_count(id); ++i)
            texts.push_back(controls.item_text(id, i));
        return texts;
    }

    // Takes the queued events and dispatches them as the main loop would; true when one asked to quit.
    bool serve(CommandTable& table) {
        Event event;
        bool quit = false;
        while (poll_event(controls, event))
            quit = dispatch_event(table, event) == LoopStep::quit || quit;
        return quit;
    }

    TempDir dir;
    FakePlatform fake;
    QtControls controls;
    AppState state;
    UiContext ui{controls, fake.platform(), state, {}};
    std::vector<std::int64_t> loaded;
};

} // namespace tessaroll::testing
