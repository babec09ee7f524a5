# The API reference: Doxygen over the installed headers, whose comments are its text. A warning
# fails the build. Installed with the development files, under share/doc/klyble-dev/api.
find_package(Doxygen REQUIRED)

set(KLY_API_REFERENCE_DIR ${PROJECT_BINARY_DIR}/api-reference)
list(SORT KLY_PUBLIC_HEADERS)
list(JOIN KLY_PUBLIC_HEADERS " " KLY_API_INPUT)
set(KLY_API_STRIP ${PROJECT_SOURCE_DIR})
# The export macros mark a declaration for the linker; the reference shows it without them.
get_property(libraries GLOBAL PROPERTY KLY_STATIC_TARGETS)
set(KLY_API_PREDEFINED "")
foreach(library ${libraries})
  string(REGEX REPLACE "_static$" "" library ${library})
  string(TOUPPER ${library} macro)
  string(APPEND KLY_API_PREDEFINED " ${macro}_EXPORT=")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/docs/api/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)

add_custom_command(OUTPUT ${KLY_API_REFERENCE_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KLY_API_REFERENCE_DIR}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  DEPENDS ${KLY_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/Doxyfile
    ${PROJECT_SOURCE_DIR}/docs/api/doc-comments.sed
  COMMENT "Making the API reference from the headers"
  VERBATIM)
add_custom_target(api-reference ALL DEPENDS ${KLY_API_REFERENCE_DIR}/html/index.html)
install(DIRECTORY ${KLY_API_REFERENCE_DIR}/html/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/klyble-dev/api COMPONENT development)
