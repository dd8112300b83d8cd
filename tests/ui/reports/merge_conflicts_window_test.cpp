// The merge conflicts window on the real control layer, offscreen.

#include "platform/qt/qt_controls.h"
#include "qt_driver.h"
#include "ui/main_window_ids.h"
#include "ui/merge_conflicts_window.h"
#include "ui/ui_context.h"

#include "fake_platform.h"
#include "report_fixture.h"
#include "scripted_controls.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaroll {
namespace {

using testing::FakePlatform;
using testing::ReportDatabase;
using testing::ScriptedControls;

class MergeConflictsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(
            real.open_window({.id = window_ids::MainWindow, .width = 300, .height = 200, .title = "Main"}));
        state.database_path = db.path;
    }

    std::vector<std::string> rows() {
        std::vector<std::string> shown;
        for (int i = 0; i < real.item_count(ids::ConflictsList); ++i)
            shown.push_back(real.item_text(ids::ConflictsList, i));
        return shown;
    }

    QtControls real;
    ScriptedControls controls{real};
    FakePlatform fake;
    ReportDatabase db;
    AppState state;
    UiContext ui{controls, fake.platform(), state, {}};
};

TEST_F(MergeConflictsWindow, TakesTheSelectedValueAndKeepsTheOneItReplaces) {
    db.run("INSERT INTO licenses (id, app_name, cost, license_key) VALUES (1, 'Editor', 40, 'K-HERE')");
    db.run(
        "INSERT INTO tsr_conflicts (uuid, field, value, stamp, device, merged_at) SELECT uuid, 'cost', 30.0, "
        "1, 'd', '2026-12-01T10:00:00.000Z' FROM tsr_identity UNION ALL SELECT uuid, 'license_key', "
        "'K-THERE', "
        "2, 'd', '2026-12-02T10:00:00.000Z' FROM tsr_identity");
    controls.at_wait.push_back([&] {
        ASSERT_TRUE(real.window_open(window_ids::MergeConflictsWindow));
        EXPECT_EQ(rows(), (std::vector<std::string>{"Editor\nlicense_key\n********\n********\n2026-12-02",
                                                    "Editor\ncost\n40.0\n30.0\n2026-12-01"}));
        EXPECT_EQ(real.selected_index(ids::ConflictsList), 0);
        user_choose(real, ids::ConflictsList, 1);
        user_click(real, ids::ConflictsTakeButton);
    });
    // The choice and the click are events of their own: this waits for the take.
    std::function<void()> after_take = [&] {
        if (db.value("SELECT cost FROM licenses") != "30.0")
            return controls.at_wait.push_front(after_take);
        EXPECT_EQ(rows()[1], "Editor\ncost\n30.0\n40.0\n2026-12-01");
        EXPECT_EQ(real.selected_index(ids::ConflictsList), 1);
        user_close(real, window_ids::MergeConflictsWindow);
    };
    controls.at_wait.push_back(after_take);
    show_merge_conflicts_window(ui);

    EXPECT_FALSE(real.window_open(window_ids::MergeConflictsWindow));
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_EQ(db.value("SELECT cost || ' ' || license_key FROM licenses"), "30.0 K-HERE");
    EXPECT_EQ(db.value("SELECT group_concat(field || '=' || value, '; ') FROM tsr_conflicts"),
              "cost=40.0; license_key=K-THERE");
}

TEST_F(MergeConflictsWindow, WithoutConflictsABoxSaysSo) {
    db.run("INSERT INTO licenses (id, app_name) VALUES (1, 'Editor')");
    show_merge_conflicts_window(ui);
    EXPECT_FALSE(real.window_open(window_ids::MergeConflictsWindow));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].text, "No merge has kept a value that lost.\n");
}

} // namespace
} // namespace tessaroll
