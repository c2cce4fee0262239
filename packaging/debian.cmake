# The Debian package: `cmake --build build --target package` writes
# korveler_VERSION_ARCH.deb into the build tree from the programs already
# built there (stripped on the way in), with the dependencies dpkg-shlibdeps
# finds in the binaries.
set(KORVEL_PACKAGE_MAINTAINER "Korveler Developers <korveler@example.org>"
  CACHE STRING "Maintainer field of the Debian package: Name <address>")

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/korveler)
execute_process(COMMAND date -u -R -d "${KORVEL_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE KORVEL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# Debian keeps changelogs compressed, without the name and time stamp gzip
# would otherwise record.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND ${KORVEL_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_LIST_DIR}/README.Debian
  ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc_dir})

# The rack watch as a service, one instance per rack file.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/korvel-watch@.service DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korveler)
set(CPACK_PACKAGE_VENDOR "ZEV Electronics Applications")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "preset manager for Korvel DSP amplifier modules")
set(CPACK_PACKAGE_DESCRIPTION
  "Korveler edits the ten presets of the Korvel two-output DSP amplifier
modules (crossovers, eight PEQ bands, limiter, delay, gain, mute and
polarity per output) with a live response graph, keeps them in .kvx
documents, edits, stores and recalls presets in a unit over a serial
line, writes preset build files and prints a settings report.
.
The package also holds Korvel Diagnostic, the service tool that reads a
unit's status, meters and error log into a report; korvel-cli, a
scriptable command-line tool over the same core; and korvel-unitsim, a
simulated amplifier module on a pseudo-terminal for demonstrations and
training.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package is built straight from the build tree, never from sources copied aside.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
