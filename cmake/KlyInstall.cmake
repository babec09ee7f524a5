# Installs in two components, which are also the two Debian packages:
#   runtime      the shared libraries, kly with its man page and bash completion, the library's
#                resources
#   development  headers, the static libraries, the CMake packages and the pkg-config files
# An installed copy is found with
#   find_package(KLYBLELibrary)  target_link_libraries(app PRIVATE kly::KLYBLELibrary)
#   find_package(DajoBase)       target_link_libraries(app PRIVATE kly::DajoBase)
# which give the shared libraries, or the static ones when KLYBLE_USE_STATIC_LIBS is on or
# they are all there is; or with `pkg-config --cflags --libs KLYBLELibrary DajoBase`.
include(CMakePackageConfigHelpers)

get_property(shared GLOBAL PROPERTY KLY_SHARED_TARGETS)
get_property(static GLOBAL PROPERTY KLY_STATIC_TARGETS)
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KLYBLE)
if(shared)
  install(TARGETS ${shared} EXPORT KLYSharedTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
      NAMELINK_COMPONENT development)
  install(EXPORT KLYSharedTargets NAMESPACE kly:: DESTINATION ${config_dir}
    COMPONENT development)
endif()
install(TARGETS ${static} EXPORT KLYStaticTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT KLYStaticTargets NAMESPACE kly:: DESTINATION ${config_dir} COMPONENT development)

# The headers of every library built: those of the folders its sources are in, with its
# export header; those under an internal/ folder only its own sources include.
get_property(libraries GLOBAL PROPERTY KLY_LIBRARIES)
foreach(library ${libraries})
  get_target_property(sources ${library}_objects SOURCES)
  get_target_property(library_dir ${library}_objects SOURCE_DIR)
  set(source_folders "")
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${library_dir}/${source})
    endif()
    get_filename_component(source_folder ${source} DIRECTORY)
    list(APPEND source_folders ${source_folder})
  endforeach()
  list(REMOVE_DUPLICATES source_folders)
  foreach(source_folder ${source_folders})
    file(RELATIVE_PATH header_folder ${PROJECT_SOURCE_DIR} ${source_folder})
    file(GLOB headers ${source_folder}/*.h)
    if(headers AND NOT header_folder MATCHES "(^|/)internal$")
      install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${header_folder}
        COMPONENT development)
    endif()
  endforeach()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${library_dir})
  install(FILES ${KLY_EXPORT_HEADERS}/${folder}/Export.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder} COMPONENT development)
endforeach()
install(DIRECTORY KLYBLELibrary/Resources DESTINATION ${CMAKE_INSTALL_DATADIR}/KLYBLELibrary
  COMPONENT runtime)

foreach(package KLYBLELibrary DajoBase)
  configure_package_config_file(cmake/PackageConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${package} COMPONENT development)
endforeach()

# pkg-config files, relocatable: the prefix is found from where the file is.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
function(kly_pkgconfig package description libraries requires requires_private)
  list(TRANSFORM libraries REPLACE "^platform_" "kly_platform_")
  list(TRANSFORM libraries PREPEND "-l")
  list(JOIN libraries " " pc_libs)
  list(JOIN requires " " pc_requires)
  list(JOIN requires_private " " pc_requires_private)
  set(pc_name ${package})
  set(pc_description ${description})
  configure_file(cmake/Package.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${package}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()
# Every library an app's code reaches through the headers, dependencies after their users; the
# packages the headers include; the packages the static libraries need besides.
set(pc_text_engine pangocairo pangoft2 fontconfig cairo)
kly_pkgconfig(KLYBLELibrary "BLE serial link to BLE-to-UART bridge chips"
  "KLYBLELibrary;platform_bluetooth_sim;platform_bluetooth;platform_ui_core;platform_foundation"
  "" "spdlog;${pc_text_engine}")
kly_pkgconfig(DajoBase "App base: signed-in user store, settings, logger, records, views, screens"
  "DajoBase;DajoKit;platform_web;platform_ui_screens;platform_ui_controls;platform_ui_core;platform_store;platform_foundation"
  "nlohmann_json;spdlog" "${pc_text_engine};libsecret-1;liburiparser")
