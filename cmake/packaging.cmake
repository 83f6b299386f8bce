# Installing the window program, and a Debian package of it:
#   cmake --install BUILD [--prefix DIR]
#   (cd BUILD && cpack -G DEB)      -> cubefall_VERSION_ARCH.deb
if(NOT CUBEFALL_WINDOW)
  return()
endif()
include(GNUInstallDirs)

install(TARGETS cubefall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/cubefall.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS CUBEFALL_ICON_SIZES)
  install(FILES ${CMAKE_BINARY_DIR}/src/tools/icon/cubefall-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME cubefall.png)
endforeach()

# The man page carries the version, and is compressed as Debian's are.
configure_file(${PROJECT_SOURCE_DIR}/data/cubefall.6 ${CMAKE_BINARY_DIR}/man/cubefall.6 @ONLY)
find_program(GZIP gzip)
if(GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/cubefall.6.gz
    COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/man/cubefall.6
    DEPENDS ${CMAKE_BINARY_DIR}/man/cubefall.6 VERBATIM)
  add_custom_target(cubefall_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/cubefall.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/cubefall.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  install(FILES ${CMAKE_BINARY_DIR}/man/cubefall.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cubefall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-blocks game: line up three cubes of one colour")
set(CPACK_PACKAGE_DESCRIPTION "Pieces of three coloured cubes fall into a playfield seven cells wide and
fourteen high, and every line of three cubes of one colour vanishes. The game
runs in a window, with the PC speaker's beeps through the sound card.")
set(CPACK_PACKAGE_CONTACT "cubefall developers <cubefall@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, found by Debian's own tool where it is
# installed; otherwise named here.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0")
endif()
include(CPack)
