/*
 * Gives each test one real window, id 7 and 400 by 300, opened in SetUp and closed in TearDown,
 * and collects queued events without waiting so a test can compare exactly what a step produced.
 */
#pragma once

#include "platform/qt/qt_controls.h"
#include "qt_driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaroll::testing {

// One real window on the offscreen platform; events are collected without waiting.
class QtWindowTest : public ::testing::Test {
  public:
    static constexpr int window = 7;

  protected:
    void SetUp() override {
        ASSERT_TRUE(controls.open_window({.id = window, .width = 400, .height = 300, .title = "Test"}));
    }
    void TearDown() override { controls.close_window(window); }

    // Reads until poll_event reports nothing, so each call empties the queue and a later call sees
    // only what happened after it.
    std::vector<Event> events() {
        std::vector<Event> taken;
        Event event;
        while (poll_event(controls, event))
            taken.push_back(event);
        return taken;
    }

    static Event control(int id, EventSub sub) { return {EventKind::control, id, sub, window}; }

    QtControls controls;
};

} // namespace tessaroll::testing
