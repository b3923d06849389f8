# What `cmake --install` puts under the prefix, in the GNU layout: both
# programs, their manual pages and, with the window, its desktop entry, icons
# and AppStream metadata; with LINEFINDER_WITH_PYTHON, the Python package. Included after the targets exist.
include(GNUInstallDirs)
# Everything but the Python package (component python, see python/) goes to
# the package linefinder.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME linefinder)

install(TARGETS linefinder-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/linefinder-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(LINEFINDER_WITH_QT)
  add_subdirectory(${PROJECT_SOURCE_DIR}/data ${PROJECT_BINARY_DIR}/data)
endif()
