# cpack -G DEB in the build directory builds the Debian packages, as Debian splits them:
# portico (the program, its manual page and documents), libwicketN (the shared library)
# and libwicket-dev (what a door author builds with). scripts/package.sh builds them from
# a Release build for /usr, stripped, the libraries in the multiarch directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME portico)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Portico developers <portico@example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL portico wicket wicket-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PORTICO_PACKAGE_DEPENDS "libc6, libstdc++6, libtelnet2")
  set(CPACK_DEBIAN_WICKET_PACKAGE_DEPENDS "libc6, libstdc++6, libtelnet2")
endif()

set(wicket_package libwicket${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_PORTICO_PACKAGE_NAME portico)
set(CPACK_DEBIAN_PORTICO_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_PORTICO_DESCRIPTION "door menu for the callers of a BBS
Portico shows a BBS caller the sysop's menu of doors, checks the caller's level
and time against the door chosen and starts it, as a door of a PCBoard-style
host or as one external program of a Linux host (portico --run-doors).")
set(CPACK_DEBIAN_WICKET_PACKAGE_NAME ${wicket_package})
set(CPACK_DEBIAN_WICKET_PACKAGE_SECTION libs)
# The library's shlibs, and ldconfig run by dpkg's trigger rather than by scripts.
set(PACKAGE ${wicket_package})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in
  ${CMAKE_CURRENT_BINARY_DIR}/debian/${wicket_package}/control/shlibs @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/triggers
  ${CMAKE_CURRENT_BINARY_DIR}/debian/${wicket_package}/control/triggers COPYONLY)
set(CPACK_DEBIAN_WICKET_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_BINARY_DIR}/debian/${wicket_package}/control/shlibs
  ${CMAKE_CURRENT_BINARY_DIR}/debian/${wicket_package}/control/triggers)
set(CPACK_DEBIAN_WICKET_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_WICKET_DESCRIPTION "toolkit for BBS doors (shared library)
Wicket supervises a caller's visit for a door: the host's drop file read and
written back, the caller's line and carrier, time limits, the sysop's console
and function keys, display files with macros, and the logs.")
set(CPACK_DEBIAN_WICKET-DEV_PACKAGE_NAME libwicket-dev)
set(CPACK_DEBIAN_WICKET-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_WICKET-DEV_PACKAGE_DEPENDS "${wicket_package} (= ${PROJECT_VERSION}), libtelnet-dev")
set(CPACK_COMPONENT_WICKET-DEV_DESCRIPTION "toolkit for BBS doors (development files)
The door interface <wicket/door.h>, the static library, wicket.pc for
pkg-config and the package for CMake's find_package(wicket), to build a door
on Wicket.")

# Each package's copyright and changelog, where Debian looks for them.
foreach(component portico wicket wicket-dev)
  string(TOUPPER ${component} upper)
  set(PACKAGE ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/${PACKAGE}/changelog)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${changelog} @ONLY)
  execute_process(COMMAND gzip -9nf ${changelog})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE} COMPONENT ${component})
endforeach()
include(CPack)
