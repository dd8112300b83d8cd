# The include arrows between the folders of src/, checked on every build:
#   cmake -DSOURCE_DIR=<src> [-DSTAMP=<file>] -P check_layers.cmake
# Fails naming each file, the include and the rule it breaks; writes STAMP when all is well.
# An include without a folder ("build_config.h", a moc file) names a file beside the includer or
# a generated one, and is always allowed. Of the includes in angle brackets, those of a library one
# folder owns (SQLite the store's, Qt the desktop's) are refused everywhere else.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers.cmake needs -DSOURCE_DIR=<the src folder>")
endif()

# What each folder may include; ui/reports belongs to ui.
set(allowed_base base)
set(allowed_store base store)
set(allowed_platform base platform)
set(allowed_exchange base store platform exchange)
set(allowed_reports base store platform reports)
set(allowed_ui base store platform exchange reports ui)
set(allowed_app base store platform exchange reports ui app)
set(allowed_cli base store exchange reports platform cli)
set(allowed_platform/qt base platform platform/qt)

# The desktop implementation is chosen by the program that starts the windows, nowhere else.
set(platform_qt_users app/main.cpp)

# Libraries whose headers (written in angle brackets) belong to one folder: "name|pattern|folder".
set(owned_headers
    "SQLite|^sqlite3(ext)?\\.h$|store"
    "Qt|^Q[A-Za-z0-9]*(/.*)?$|platform/qt")

# The folder a path below src/ belongs to: platform/qt apart from platform, ui/reports in ui.
function(layer_of path out)
    if(path MATCHES "^platform/qt/")
        set(${out} platform/qt PARENT_SCOPE)
    elseif(path MATCHES "^([^/]+)/")
        set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
list(SORT sources)
set(broken "")
foreach(file IN LISTS sources)
    layer_of(${file} from)
    if(from STREQUAL "")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" written "${line}")
        set(included "${written}")
        if(included MATCHES "^\\.")
            get_filename_component(folder ${file} DIRECTORY)
            set(included_path "${folder}/${included}")
            cmake_path(NORMAL_PATH included_path)
            set(included "${included_path}")
        endif()
        layer_of(${included} to)
        if(to STREQUAL "")
            continue()
        endif()
        if(to STREQUAL "platform/qt" AND file IN_LIST platform_qt_users)
            continue()
        endif()
        if(NOT to IN_LIST allowed_${from})
            list(JOIN allowed_${from} ", " rule)
            if(to STREQUAL "platform/qt" AND from STREQUAL "app")
                set(rule "platform/qt only from app/main.cpp")
            else()
                set(rule "${from} may include ${rule}")
            endif()
            string(APPEND broken "  src/${file} includes \"${written}\": ${rule}\n")
        endif()
    endforeach()
endforeach()

# The library headers FILE includes that its folder FROM does not own, appended to broken.
function(check_owned_headers file from)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" written "${line}")
        foreach(owned IN LISTS owned_headers)
            string(REPLACE "|" ";" fields "${owned}")
            list(GET fields 0 library)
            list(GET fields 1 pattern)
            list(GET fields 2 owner)
            if(written MATCHES "${pattern}" AND NOT from STREQUAL owner)
                string(APPEND broken "  src/${file} includes <${written}>: ${library} only from ${owner}\n")
            endif()
        endforeach()
    endforeach()
    set(broken "${broken}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS sources)
    layer_of(${file} from)
    if(NOT from STREQUAL "")
        check_owned_headers(${file} ${from})
    endif()
endforeach()

if(NOT broken STREQUAL "")
    message(FATAL_ERROR "Includes across the layers' arrows:\n${broken}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
