/*
 * Declares QtControls, the Qt Widgets implementation of the Controls interface that application
 * code calls through integer window, control, menu and command ids. Every window, widget and
 * registration lives behind one pointer to QtControlsState, which keeps Qt types out of this
 * header. Copying is deleted because the object owns its windows and an event filter installed on
 * the application.
 */
#pragma once

#include "platform/controls.h"

#include <memory>
#include <string>

namespace tessaroll {

// Only declared here; the implementation file includes its full definition.
struct QtControlsState;

// The control layer on Qt Widgets. Needs a QApplication (see qt_application.h).
class QtControls final : public Controls {
  public:
    QtControls();
    ~QtControls() override;
    QtControls(const QtControls&) = delete;
    QtControls& operator=(const QtControls&) = delete;

    bool open_window(const WindowSpec& def) override;
    void close_window(int window) override;
    bool window_open(int window) const override;
    void set_window_enabled(int window, bool enabled) override;
    void make_key_window(int window) override;
    void set_default_button(int window, int button) override;

    bool create(int window, const ControlSpec& def, Placement placement = {}) override;
    bool exists(int id) const override;

    void set_text(int id, const std::string& text) override;
    std::string text(int id) const override;
    void set_checked(int id, bool checked) override;
    bool checked(int id) const override;
    void set_masked(int id, bool masked) override;
    bool masked(int id) const override;
    void set_visible(int id, bool visible) override;
    bool visible(int id) const override;
    void set_enabled(int id, bool enabled) override;
    bool enabled(int id) const override;
    void set_focus(int id) override;
    void set_action(int id, std::function<void()> action) override;

    void add_item(int id, const std::string& text) override;
    void clear_items(int id) override;
    int item_count(int id) const override;
    std::string item_text(int id, int index) const override;
    void select_item(int id, int index) override;
    int selected_index(int id) const override;
    std::string picture(int id, PictureFormat format) override;

    void add_menu(int menu, const std::string& title) override;
    void add_menu_item(int menu, int command, const std::string& text,
                       std::optional<KeyChord> key = std::nullopt) override;
    void add_menu_separator(int menu) override;
    void set_menu_item_enabled(int command, bool enabled) override;
    void set_menu_item_checked(int command, bool checked) override;
    void add_window_shortcut(int window, KeyChord key, int command) override;

    Event wait_event() override;
    void post_event(const Event& event) override;
    void post_regularly(const Event& event, int interval_ms) override;

    std::vector<Display> screens() const override;
    Point pointer() const override;
    Size outer_size(int width, int height, bool menu_bar) const override;

  private:
    friend struct QtControlsAccess; // how the test drivers reach the widgets
    // Destroyed only after the destructor's body has run, so the event filter is removed and the
    // windows deleted while the state still exists.
    std::unique_ptr<QtControlsState> state_;
};

} // namespace tessaroll
