# The update check, About box, web links and user guide: no Qt, only the platform seams.
find_package(CURL REQUIRED)

add_library(tessaroll_update STATIC
    ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/about_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_guide.cpp)
target_include_directories(tessaroll_update PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tessaroll_update PUBLIC tessaroll_platform PRIVATE CURL::libcurl)

# The guide sits in the build tree where an installed copy would be, so that a
# built executable finds it the same way.
configure_file(${PROJECT_SOURCE_DIR}/docs/user-guide.html
               ${PROJECT_BINARY_DIR}/share/tessaroll/user-guide.html COPYONLY)
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.html DESTINATION share/tessaroll)

# The report commands in the main window's dispatch.
if(TARGET tessaroll_ui AND TARGET tessaroll_reports)
    add_library(tessaroll_report_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/report_commands.cpp)
    target_include_directories(tessaroll_report_commands PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tessaroll_report_commands PUBLIC tessaroll_ui tessaroll_reports)
endif()
