# Runs the include check on a copy of src/: as it stands it passes; with one bad include added
# to one file, it fails naming that file, the include and the rule. An include written <...> is
# added in angle brackets, any other in double quotes.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR})

function(run_check result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CHECK}
                    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE ignored)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

run_check(result output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the sources as they stand fail the check:\n${output}")
endif()

# file | include added | what the failure must say
set(cases
    "store/connection.cpp|ui/dispatch.h|store may include base, store"
    "base/text.cpp|store/connection.h|base may include base"
    "platform/key_names.cpp|store/connection.h|platform may include base, platform"
    "exchange/backup.cpp|reports/expired.h|exchange may include base, store, platform, exchange"
    "reports/expired.cpp|ui/dispatch.h|reports may include base, store, platform, reports"
    "ui/menus.cpp|app/startup.h|ui may include base, store, platform, exchange, reports, ui"
    "ui/reports/expired_window.cpp|../../app/startup.h|ui may include"
    "app/startup.cpp|platform/qt/qt_controls.h|platform/qt only from app/main.cpp"
    "cli/cli.cpp|platform/qt/qt_settings.h|cli may include base, store, exchange, reports, platform, cli"
    "cli/cli.cpp|ui/menus.h|cli may include"
    "platform/qt/qt_events.cpp|ui/dispatch.h|platform/qt may include base, platform, platform/qt"
    "exchange/backup.cpp|<sqlite3.h>|SQLite only from store"
    "cli/cli.cpp|<sqlite3.h>|SQLite only from store"
    "ui/menus.cpp|<QWidget>|Qt only from platform/qt"
    "app/startup.cpp|<QtCore/QTimer>|Qt only from platform/qt")

set(failures "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 included)
    list(GET fields 2 rule)
    if(NOT EXISTS ${WORK_DIR}/${file})
        string(APPEND failures "  ${file}: no such file in src/ to try\n")
        continue()
    endif()
    if(included MATCHES "^<")
        set(written "${included}")
    else()
        set(written "\"${included}\"")
    endif()
    file(READ ${WORK_DIR}/${file} original)
    file(APPEND ${WORK_DIR}/${file} "#include ${written}\n")
    run_check(result output)
    file(WRITE ${WORK_DIR}/${file} "${original}")
    string(FIND "${output}" "src/${file} includes ${written}: ${rule}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        string(APPEND failures "  ${file} including ${included} (exit ${result}):\n${output}\n")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
if(NOT failures STREQUAL "")
    message(FATAL_ERROR "bad includes the check let through or told wrongly:\n${failures}")
endif()
