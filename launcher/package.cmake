# make deb: a Debian package of the installed game, under /usr. The system
# setting that tells Start where the game is goes to /etc/xdg and is a
# configuration file; each player's saves lie in their own folder, so
# removing the package leaves them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese visual-novel engine with a short original story")
set(CPACK_PACKAGE_DESCRIPTION "Torvane plays a Japanese visual-novel game: pictures, music,
voices and pages of text, and choices that lead the story to its endings. The
package holds the engine Torvane, the launcher Start and the demo game, with
a menu entry.")
set(CPACK_PACKAGE_CONTACT "Torvane developers <dev@torvane.org>")
# The install runs under the final prefix, into a staging DESTDIR: the menu
# entry and the setting name /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The message font is found through fontconfig at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles)
include(CPack)
