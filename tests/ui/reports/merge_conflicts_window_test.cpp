// The merge conflicts window on the real control layer, offscreen.

#include "ui/merge_conflicts_window.h"
#include "window_fixture.h"

#include <functional>

namespace tessaroll {
namespace {

class MergeConflictsWindow : public testing::WindowTest {};

TEST_F(MergeConflictsWindow, TakesTheSelectedValueAndKeepsTheOneItReplaces) {
    // The licence's current cost is 40 and its key is `K-HERE`.
    db.run("INSERT INTO licenses (id, app_name, cost, license_key) VALUES (1, 'Editor', 40, 'K-HERE')");
    // Two losing values are recorded against the licence's uuid from `tsr_identity`: cost 30.0
    // from the first merge and the key `K-THERE` from the second.
    db.run(
        "INSERT INTO tsr_conflicts (uuid, field, value, stamp, device, merged_at) SELECT uuid, 'cost', 30.0, "
        "1, 'd', '2026-12-01T10:00:00.000Z' FROM tsr_identity UNION ALL SELECT uuid, 'license_key', "
        "'K-THERE', "
        "2, 'd', '2026-12-02T10:00:00.000Z' FROM tsr_identity");
    controls.at_wait.push_back([&] {
        ASSERT_TRUE(real.window_open(window_ids::MergeConflictsWindow));
        // Rows list the newest merge first, with columns for name, field, current value, losing
        // value and merge day. Both key values are masked.
        EXPECT_EQ(items(ids::ConflictsList),
                  (std::vector<std::string>{"Editor\nlicense_key\n********\n********\n2026-12-02",
                                            "Editor\ncost\n40.0\n30.0\n2026-12-01"}));
        // The window opens with the first row selected.
        EXPECT_EQ(real.selected_index(ids::ConflictsList), 0);
        user_choose(real, ids::ConflictsList, 1);
        user_click(real, ids::ConflictsTakeButton);
    });
    // The choice and the click are events of their own: this waits for the take.
    std::function<void()> after_take = [&] {
        // The choice and the click may not have been handled yet. If the cost is unchanged, the
        // step puts itself back at the front of the queue to retry at the next wait; it is
        // captured by reference so it can queue itself.
        if (db.value("SELECT cost FROM licenses") != "30.0")
            return controls.at_wait.push_front(after_take);
        // After the take the values swap: 30.0 is now current and the conflict keeps the 40.0 it
        // replaced.
        EXPECT_EQ(items(ids::ConflictsList)[1], "Editor\ncost\n30.0\n40.0\n2026-12-01");
        // The selection stays on the row that was taken.
        EXPECT_EQ(real.selected_index(ids::ConflictsList), 1);
        user_close(real, window_ids::MergeConflictsWindow);
    };
    controls.at_wait.push_back(after_take);
    show_merge_conflicts_window(ui);

    EXPECT_FALSE(real.window_open(window_ids::MergeConflictsWindow));
    EXPECT_TRUE(fake.messages.shown.empty());
    // Only the cost was taken; the licence key keeps its value.
    EXPECT_EQ(db.value("SELECT cost || ' ' || license_key FROM licenses"), "30.0 K-HERE");
    EXPECT_EQ(db.value("SELECT group_concat(field || '=' || value, '; ') FROM tsr_conflicts"),
              "cost=40.0; license_key=K-THERE");
}

TEST_F(MergeConflictsWindow, WithoutConflictsABoxSaysSo) {
    db.run("INSERT INTO licenses (id, app_name) VALUES (1, 'Editor')");
    // With no conflicts the window never opens; a single box says so instead.
    show_merge_conflicts_window(ui);
    EXPECT_FALSE(real.window_open(window_ids::MergeConflictsWindow));
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_EQ(fake.messages.shown[0].text, "No merge has kept a value that lost.\n");
}

} // namespace
} // namespace tessaroll
