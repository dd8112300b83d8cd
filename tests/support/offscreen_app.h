#pragma once

namespace tessaroll {
class QtApplication;
namespace testing {

// The application object of a test program run by offscreen_main.cpp.
QtApplication& offscreen_application();

} // namespace testing
} // namespace tessaroll
