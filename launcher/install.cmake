# make install: the engine beside the game's data in one directory, Start in
# bin/, its menu entry, icon and AppStream metainfo, and the setting that
# tells Start where the game is. Nothing is written outside DESTDIR + PREFIX
# (but /etc for the /usr prefix).
set(TORVANE_INSTALL_GAMEDIR "lib/torvane" CACHE STRING
  "The game directory (engine and data), under the install prefix unless absolute")
# Empty: the prefix's own configuration folder, PREFIX/etc/xdg (/etc/xdg for
# the /usr prefix), where Start also looks relative to its own install.
set(TORVANE_SETTINGS_DIR "" CACHE PATH
  "The settings directory where the install writes QUELLAN/Torvane.conf for Start")
# Builds configured before kept /etc/xdg here for every prefix; that is now
# what the /usr prefix chooses by itself.
if(TORVANE_SETTINGS_DIR STREQUAL "/etc/xdg")
  set_property(CACHE TORVANE_SETTINGS_DIR PROPERTY VALUE "")
endif()

install(TARGETS Torvane DESTINATION ${TORVANE_INSTALL_GAMEDIR})
# Only the game's data: save files left by `make run` stay behind.
install(FILES
  ${TORVANE_GAME_DIR}/SCR.ifx
  ${TORVANE_GAME_DIR}/GRP.ifx
  ${TORVANE_GAME_DIR}/MSG.dat
  ${TORVANE_GAME_DIR}/VFN.dat
  DESTINATION ${TORVANE_INSTALL_GAMEDIR})
# The demo's translations, built from game/lang/.
install(FILES ${TORVANE_GAME_DIR}/MSG.en.dat DESTINATION ${TORVANE_INSTALL_GAMEDIR} OPTIONAL)
install(DIRECTORY
  ${TORVANE_GAME_DIR}/Sound
  ${TORVANE_GAME_DIR}/VOICE
  ${TORVANE_GAME_DIR}/VOICE0
  DESTINATION ${TORVANE_INSTALL_GAMEDIR} OPTIONAL)
install(TARGETS Start DESTINATION bin)
install(FILES torvane.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES org.torvane.Torvane.metainfo.xml DESTINATION share/metainfo)

# The menu entry and the settings name the final directories, which are known
# only when installing (cmake --install --prefix may change them).
install(CODE "set(TORVANE_INSTALL_GAMEDIR \"${TORVANE_INSTALL_GAMEDIR}\")
if(NOT DEFINED TORVANE_SETTINGS_DIR)
  set(TORVANE_SETTINGS_DIR \"${TORVANE_SETTINGS_DIR}\")
endif()")
install(SCRIPT install_entries.cmake)
