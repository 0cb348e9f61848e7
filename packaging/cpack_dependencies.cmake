# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes the Debian package: the Depends field is
# the hand-named packages (KOPIREL_DEBIAN_DEPENDS) followed by what dpkg-shlibdeps finds for the
# libraries the built programs and the browser module link (KOPIREL_PACKAGED_BINARIES).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(KOPIREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KOPIREL_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) is needed to work out the package's dependencies")
endif()
# dpkg-shlibdeps wants a debian/control beside it; an empty one will do.
file(MAKE_DIRECTORY "${KOPIREL_SHLIBDEPS_FOLDER}/debian")
file(TOUCH "${KOPIREL_SHLIBDEPS_FOLDER}/debian/control")
set(arguments "")
foreach(binary IN LISTS KOPIREL_PACKAGED_BINARIES)
  list(APPEND arguments "-e${binary}")
endforeach()
execute_process(COMMAND ${KOPIREL_DPKG_SHLIBDEPS} -O ${arguments}
                WORKING_DIRECTORY "${KOPIREL_SHLIBDEPS_FOLDER}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT output MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${result}):\n${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KOPIREL_DEBIAN_DEPENDS}, ${CMAKE_MATCH_1}")
