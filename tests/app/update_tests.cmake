# The update check, About box, web links and user guide.
if(TARGET tessaroll_update)
    add_executable(update_tests
        ${CMAKE_CURRENT_LIST_DIR}/update_check_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/loopback_server.cpp)
    target_include_directories(update_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(update_tests PRIVATE tessaroll_update tessaroll_test_support GTest::gtest_main)
    # A check that never gives up shows as a time-out here.
    gtest_discover_tests(update_tests PROPERTIES TIMEOUT 120)
endif()

# The report commands in the main window's dispatch, on the real control layer offscreen.
if(TARGET tessaroll_report_commands AND TARGET tessaroll_platform_qt)
    add_executable(report_commands_tests ${CMAKE_CURRENT_LIST_DIR}/report_commands_test.cpp)
    target_include_directories(report_commands_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/reports)
    target_link_libraries(report_commands_tests PRIVATE tessaroll_report_commands tessaroll_platform_qt
                          tessaroll_test_support GTest::gtest)
    gtest_discover_tests(report_commands_tests PROPERTIES TIMEOUT 60)
endif()
