# `cpack -G DEB` in a build directory: the package linefinder with both
# programs and, with LINEFINDER_WITH_PYTHON, python3-linefinder with the
# Python package. The Python package is a package of its own, as Debian
# ships Python modules: it needs numpy and one Python version (the extension
# is built for it), which the window and the batch tool don't, and it
# carries the core within it, so neither package needs the other.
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
  "pixels; the batch tool reads and writes BMP, PNG and JPEG, runs over"
  "many files on every core, and prints the lines it found as a table or as"
  "JSON.")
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
  set(CPACK_DEBIAN_LINEFINDER_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic")
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_LINEFINDER_PACKAGE_NAME linefinder)
# cpack puts the summary above each package's own description.
set(CPACK_DEBIAN_LINEFINDER_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
if(LINEFINDER_WITH_PYTHON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-linefinder)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The extension is built for this one Python version.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${LINEFINDER_PYTHON_VERSION}), python3 (<< ${LINEFINDER_PYTHON_NEXT_VERSION}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed")
  string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
    "The Python 3 package linefinder: the routines of linefinder on numpy"
    "arrays (binarize, edge maps, the strongest straight lines and the Hough"
    "vote counts) with the same results as the batch tool linefinder-cli;"
    "linefinder.dask maps them over collections of files with dask.bag.")
endif()

include(CPack)
