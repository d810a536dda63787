# What `cmake --install` and the CPack .deb put where, as Debian keeps a game: the programs in
# games/, their resources in share/games/grainfit, a desktop entry and the icon where the desktop menus look for them.
include(GNUInstallDirs)

# The desktop icon, drawn from the sprite sheet's logo at build time.
add_executable(grainfit_appicon tools/appicon/main.cpp)
target_link_libraries(grainfit_appicon PRIVATE grainfit_host)
set(GRAINFIT_ICON ${CMAKE_CURRENT_BINARY_DIR}/grainfit.png)
add_custom_command(OUTPUT ${GRAINFIT_ICON}
  COMMAND grainfit_appicon ${CMAKE_CURRENT_SOURCE_DIR}/resources 256 ${GRAINFIT_ICON}
  DEPENDS grainfit_appicon resources/sprites/sheet.json resources/sprites/sheet.pix
  COMMENT "Drawing the desktop icon")
add_custom_target(grainfit_icon ALL DEPENDS ${GRAINFIT_ICON})

# grainfit-db sits beside the game, which starts it as its own database.
install(TARGETS grainfit grainfit-db RUNTIME DESTINATION games)
install(DIRECTORY resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/games/grainfit
  PATTERN "README.md" EXCLUDE)
install(FILES cmake/grainfit.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GRAINFIT_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES resources/LICENSES.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/grainfit)

# The manual pages, gzipped as the distributions keep them (-n: no time stamp, so builds agree).
foreach(page grainfit.6 grainfit-db.1)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page})
  set(zipped ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${zipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${zipped}
    DEPENDS ${source} VERBATIM)
  list(APPEND GRAINFIT_MAN_PAGES ${zipped})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${zipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(grainfit_man ALL DEPENDS ${GRAINFIT_MAN_PAGES})

# The package's copyright and changelog, where Debian's tools look for them.
set(GRAINFIT_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${GRAINFIT_CHANGELOG}
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/docs/debian/changelog ${GRAINFIT_CHANGELOG}
  DEPENDS docs/debian/changelog VERBATIM)
add_custom_target(grainfit_changelog ALL DEPENDS ${GRAINFIT_CHANGELOG})
install(FILES docs/debian/copyright ${GRAINFIT_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/grainfit)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME grainfit)
set(CPACK_PACKAGE_VENDOR "Grainfit")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calm block puzzle with levels and a falling-brick game")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Grainfit developers <grainfit@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION "Drag pieces onto a board and clear full rows, columns and squares,
play the hand-made levels one by one, or play the falling-brick game. Scores
go to an online leaderboard, served by grainfit-db, a small
realtime-database-compatible server that the game starts on its own or that a
household or a club runs for everyone.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time by path (the fonts) or opened with the first request (libcurl), so no library
# dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wqy-microhei, iso-flags-png-320x240, libcurl4, libmicrohttpd12")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
