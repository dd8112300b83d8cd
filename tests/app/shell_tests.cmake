# Start-up, preferences and shutdown, on the real control layer offscreen.
if(TARGET tessaroll_app AND TARGET tessaroll_platform_qt)
    add_executable(shell_tests ${PROJECT_SOURCE_DIR}/tests/platform/offscreen_main.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp ${CMAKE_CURRENT_LIST_DIR}/preferences_test.cpp)
    target_include_directories(shell_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform ${PROJECT_SOURCE_DIR}/tests/ui)
    target_link_libraries(shell_tests PRIVATE tessaroll_app tessaroll_platform_qt tessaroll_test_support GTest::gtest)
    gtest_discover_tests(shell_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
endif()
