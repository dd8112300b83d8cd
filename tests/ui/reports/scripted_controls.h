/*
 * Forwards every call to a wrapped control layer unchanged, except waiting for an event: before
 * each wait it runs the oldest step still queued in at_wait. A test queues steps, then calls code
 * that shows a window. Each time that code blocks for user input, one step runs, checks the window
 * and acts on it, and then the wait goes on to the wrapped layer. Steps run one per wait, in the
 * order they were pushed. Once the queue is empty, waits pass straight through. The wrapped layer
 * is held by reference, so it must outlive this object.
 */
#pragma once

#include "platform/controls.h"

#include <deque>
#include <functional>

namespace tessaroll::testing {

// The real control layer, with steps that run each time the code under test starts
// waiting for an event: the moment a user would look at the window and act.
class ScriptedControls final : public Controls {
  public:
    // Keeps only a reference to real; nothing here creates or destroys it.
    explicit ScriptedControls(Controls& real) : inner(real) {}

    // Steps to run, one per call to wait_event, taken from the front; push them before starting
    // the code under test.
    std::deque<std::function<void()>> at_wait;

    // An empty queue makes this a plain wait on the wrapped layer.
    Event wait_event() override {
        if (!at_wait.empty()) {
            // The step is moved out and popped before it runs, so a step that pushes more steps or
            // clears the queue never destroys the function object that is still executing.
            const std::function<void()> step = std::move(at_wait.front());
            at_wait.pop_front();
            step();
        }
        // The wait happens after the step, so whatever the step did to the wrapped layer is in
        // place before the code under test receives its next event.
        return inner.wait_event();
    }

    // Every member below passes its call to the wrapped layer as it is; wait_event is the only one
    // that adds anything.
    bool open_window(const WindowSpec& def) override { return inner.open_window(def); }
    void close_window(int window) override { inner.close_window(window); }
    bool window_open(int window) const override { return inner.window_open(window); }
    void set_window_enabled(int window, bool enabled) override { inner.set_window_enabled(window, enabled); }
    void make_key_window(int window) override { inner.make_key_window(window); }
    void set_default_button(int window, int button) override { inner.set_default_button(window, button); }
    bool create(int window, const ControlSpec& def, Placement placement) override {
        return inner.create(window, def, placement);
    }
    bool exists(int id) const override { return inner.exists(id); }
    void set_text(int id, const std::string& text) override { inner.set_text(id, text); }
    std::string text(int id) const override { return inner.text(id); }
    void set_checked(int id, bool checked) override { inner.set_checked(id, checked); }
    bool checked(int id) const override { return inner.checked(id); }
    void set_masked(int id, bool masked) override { inner.set_masked(id, masked); }
    bool masked(int id) const override { return inner.masked(id); }
    void set_visible(int id, bool visible) override { inner.set_visible(id, visible); }
    bool visible(int id) const override { return inner.visible(id); }
    void set_enabled(int id, bool enabled) override { inner.set_enabled(id, enabled); }
    bool enabled(int id) const override { return inner.enabled(id); }
    void set_focus(int id) override { inner.set_focus(id); }
    void set_action(int id, std::function<void()> action) override { inner.set_action(id, action); }
    void add_item(int id, const std::string& text) override { inner.add_item(id, text); }
    void clear_items(int id) override { inner.clear_items(id); }
    int item_count(int id) const override { return inner.item_count(id); }
    std::string item_text(int id, int index) const override { return inner.item_text(id, index); }
    void select_item(int id, int index) override { inner.select_item(id, index); }
    int selected_index(int id) const override { return inner.selected_index(id); }
    std::string picture(int id, PictureFormat format) override { return inner.picture(id, format); }
    void add_menu(int menu, const std::string& title) override { inner.add_menu(menu, title); }
    void add_menu_item(int menu, int command, const std::string& text,
                       std::optional<KeyChord> key = std::nullopt) override {
        inner.add_menu_item(menu, command, text, key);
    }
    void add_menu_separator(int menu) override { inner.add_menu_separator(menu); }
    void set_menu_item_enabled(int command, bool enabled) override {
        inner.set_menu_item_enabled(command, enabled);
    }
    void set_menu_item_checked(int command, bool checked) override {
        inner.set_menu_item_checked(command, checked);
    }
    void add_window_shortcut(int window, KeyChord key, int command) override {
        inner.add_window_shortcut(window, key, command);
    }
    void post_event(const Event& event) override { inner.post_event(event); }
    void post_regularly(const Event& event, int interval_ms) override {
        inner.post_regularly(event, interval_ms);
    }
    std::vector<Display> screens() const override { return inner.screens(); }
    Point pointer() const override { return inner.pointer(); }
    Size outer_size(int width, int height, bool menu_bar) const override {
        return inner.outer_size(width, height, menu_bar);
    }

    // Public, so a test can reach the wrapped layer through this object as well as directly.
    Controls& inner;
};

} // namespace tessaroll::testing
