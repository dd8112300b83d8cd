# Start-up, preferences and shutdown (tessaroll_app) and the executable.
add_library(tessaroll_app STATIC
    ${CMAKE_CURRENT_LIST_DIR}/preferences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_include_directories(tessaroll_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tessaroll_app PUBLIC tessaroll_ui tessaroll_update tessaroll_store tessaroll_platform)

add_executable(tessaroll ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tessaroll PRIVATE tessaroll_app tessaroll_report_commands tessaroll_platform_qt)
install(TARGETS tessaroll RUNTIME DESTINATION bin)
