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
