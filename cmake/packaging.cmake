# The Debian package: `cpack -G DEB` in a build folder configured with CMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh). Dependencies come from dpkg-shlibdeps, plus the Qt plug-ins the
# program loads at run time, which no linker records.
set(TESSAROLL_PACKAGE_MAINTAINER "Tessaroll maintainers <tessaroll@ovel.example>"
    CACHE STRING "The package's maintainer, name and e-mail address")

set(CPACK_PACKAGE_NAME tessaroll)
set(CPACK_PACKAGE_VENDOR Ovel)
set(CPACK_PACKAGE_CONTACT "${TESSAROLL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TESSAROLL_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "private register of software licences")
# Lines of fewer than 80 characters, as dpkg shows them indented by one.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Tessaroll keeps the licences of the software you own in one private"
    "register: publisher, version, owner, licence key, licence type and billing"
    "interval, expiry date, price, platform, notes and one attached file for each"
    "application. It searches and filters the register, imports an application"
    "scanner's CSV file, exports CSV and JSON, backs the database up, hands expiry"
    "reminders to the calendar and reports counts, shares, yearly costs and"
    "expired licences. Licence keys stay masked and can be kept behind a"
    "fingerprint check (fprintd)."
    ""
    "The package holds the desktop application and tessaroll-cli, which works on"
    "the same register from the command line.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libssl3 holds libcrypto, which the attachments load when first used (no link shows it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins, libssl3")
# qt6-wayland: the window runs natively on a Wayland desktop instead of through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fprintd")

# What Debian asks of a package beyond the plain install: compressed manual pages, a copyright
# file and a changelog (cmake/debian_staging.cmake, run on cpack's staging folder).
execute_process(COMMAND date --utc --rfc-email --date "${TESSAROLL_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE TESSAROLL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_TESSAROLL_DEBIAN_FILES ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/copyright.in ${CPACK_TESSAROLL_DEBIAN_FILES}/copyright @ONLY)
configure_file(packaging/changelog.in ${CPACK_TESSAROLL_DEBIAN_FILES}/changelog @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_staging.cmake)

include(CPack)
