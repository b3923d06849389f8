# What `cmake --install` puts under the prefix, in the GNU layout: both
# programs, their manual pages and, with the window, its desktop entry, icons
# and AppStream metadata; with LINEFINDER_WITH_PYTHON, the Python package. Included after the targets exist.
include(GNUInstallDirs)
# Everything but the Python package (component python, see python/) goes to
# the package linefinder.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME linefinder)

install(TARGETS linefinder-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LINEFINDER_CLI_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(LINEFINDER_WITH_QT)
  add_subdirectory(${PROJECT_SOURCE_DIR}/data ${PROJECT_BINARY_DIR}/data)
endif()

# share/doc/PACKAGE/copyright of each Debian package, in Debian's
# machine-readable form, made from LICENSE: everything the packages ship,
# the icons included, is this project's own work under that licence (the
# sample pictures of docs/ and ../shared are not installed).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(licence_holder "${CMAKE_MATCH_1}")
if(licence_holder STREQUAL "")
  message(FATAL_ERROR "LICENSE: no line \"Copyright (c) YEAR HOLDER\"")
endif()
string(STRIP "${licence}" licence)
# In the copyright format a blank line of the text is " .", and every line
# is indented by one space.
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
set(copyright_file ${PROJECT_BINARY_DIR}/copyright)
file(WRITE ${copyright_file}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: linefinder\n"
  "\n"
  "Files: *\n"
  "Copyright: ${licence_holder}\n"
  "License: Expat\n"
  "${licence}\n")
install(FILES ${copyright_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/linefinder)
if(LINEFINDER_WITH_PYTHON)
  install(FILES ${copyright_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-linefinder COMPONENT python)
endif()
