# Run by cpack on its staging folder before it builds the package: what Debian's policy asks of a
# package beyond a plain install (gzip -9n manual pages and changelog, a copyright file, programs
# without the compiler's comment section).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(COPY ${CPACK_TESSAROLL_DEBIAN_FILES}/copyright ${CPACK_TESSAROLL_DEBIAN_FILES}/changelog DESTINATION ${doc})

set(programs ${root}/bin/tessaroll ${root}/bin/tessaroll-cli)
set(manual_pages ${root}/share/man/man1/tessaroll.1 ${root}/share/man/man1/tessaroll-cli.1)
foreach(file IN LISTS manual_pages ITEMS ${doc}/changelog)
    execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

foreach(program IN LISTS programs)
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
