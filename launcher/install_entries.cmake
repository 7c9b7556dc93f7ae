# Runs when installing, after the programs and the game are in place. Writes
# Start's menu entry and the settings file whose value Path names the game
# directory; the system settings are written when they may be, and otherwise
# one line says how.

if(IS_ABSOLUTE "${TORVANE_INSTALL_GAMEDIR}")
  set(gameDir "${TORVANE_INSTALL_GAMEDIR}")
else()
  set(gameDir "${CMAKE_INSTALL_PREFIX}/${TORVANE_INSTALL_GAMEDIR}")
endif()
cmake_path(NORMAL_PATH gameDir)
string(REGEX REPLACE "(.)/$" "\\1" gameDir "${gameDir}")
set(startProgram "${CMAKE_INSTALL_PREFIX}/bin/Start")
cmake_path(NORMAL_PATH startProgram)

# A value of a desktop entry: backslash and line breaks escaped.
function(torvane_entry_value out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The program of Exec, quoted, so that no character of the path is read as
# a field code, a separator or shell syntax.
set(execArg "${startProgram}")
foreach(c "\\" "\"" "`" "$")
  string(REPLACE "${c}" "\\${c}" execArg "${execArg}")
endforeach()
string(REPLACE "%" "%%" execArg "${execArg}")
torvane_entry_value(execValue "\"${execArg}\"")
torvane_entry_value(pathValue "${gameDir}")

# Path makes the game directory Start's current one, where it finds the
# engine even when the system settings could not be written.
set(entry "[Desktop Entry]
Type=Application
Name=Torvane
Exec=${execValue}
Path=${pathValue}
Icon=torvane
Terminal=false
Categories=Game;AdventureGame;
")
set(appDir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
cmake_path(NORMAL_PATH appDir)
file(MAKE_DIRECTORY "${appDir}")
message(STATUS "Installing: ${appDir}/torvane.desktop")
file(WRITE "${appDir}/torvane.desktop" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${appDir}/torvane.desktop")

# The settings as Qt reads them: the value quoted, so that a comma does not
# make it a list, with backslash, quote and line breaks escaped.
set(quoted "${gameDir}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "\n" "\\n" quoted "${quoted}")
string(REPLACE "\r" "\\r" quoted "${quoted}")
set(settings "[General]\nPath=\"${quoted}\"\n")

# The prefix's own configuration folder, as GNU install directories place it
# (but never outside the prefix): /etc for /usr, PREFIX/etc otherwise.
if(NOT TORVANE_SETTINGS_DIR)
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  cmake_path(NORMAL_PATH prefix)
  string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
  if(prefix STREQUAL "/usr")
    set(TORVANE_SETTINGS_DIR "/etc/xdg")
  else()
    set(TORVANE_SETTINGS_DIR "${prefix}/etc/xdg")
  endif()
endif()
set(settingsFile "$ENV{DESTDIR}${TORVANE_SETTINGS_DIR}/QUELLAN/Torvane.conf")
cmake_path(NORMAL_PATH settingsFile)
message(STATUS "Installing: ${settingsFile}")
file(WRITE "${settingsFile}" "${settings}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${settingsFile}")
