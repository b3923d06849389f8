# `cpack -G DEB` in a build directory: one package with both programs.
# Configure with CMAKE_INSTALL_PREFIX=/usr (scripts/package does) so that
# `cmake --install` and the package agree; the package itself always puts
# its files under /usr.
set(LINEFINDER_MAINTAINER "linefinder maintainers <maintainers@users.noreply.c-seed-d4ebaf51.example>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME linefinder)
set(CPACK_PACKAGE_VENDOR "linefinder maintainers")
set(CPACK_PACKAGE_CONTACT "${LINEFINDER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find straight lines in pictures")
# Lines of at most 80 columns, as dpkg shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A small image tool: load a picture from a file or the clipboard, turn it"
  "black and white or into a black-on-white edge map, and find its strongest"
  "straight lines with a Hough transform, drawn in red."
  "The window linefinder and the batch tool linefinder-cli give the same"
  "pixels; the batch tool reads and writes BMP and PNG and prints the lines"
  "it found as a table or as JSON.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LINEFINDER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the programs link; what Qt loads at run
# time it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(LINEFINDER_WITH_QT)
  # The xcb platform plugin opens the window at all; the captions are
  # Japanese and laid out for IPAGothic's metrics, and show as boxes
  # without a Japanese font.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic")
endif()

include(CPack)
