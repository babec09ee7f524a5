# Install the libraries with their headers and a CMake package, so an app can write
#   find_package(KLYBLELibrary)  target_link_libraries(app PRIVATE kly::KLYBLELibrary)
#   find_package(DajoBase)       target_link_libraries(app PRIVATE kly::DajoBase)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(installed GLOBAL PROPERTY KLY_INSTALLED_TARGETS)
install(TARGETS ${installed} EXPORT KLYTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY platform KLYBLELibrary DajoKit DajoBase
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${KLY_EXPORT_HEADERS}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY KLYBLELibrary/Resources DESTINATION ${CMAKE_INSTALL_DATADIR}/KLYBLELibrary)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KLYBLE)
install(EXPORT KLYTargets NAMESPACE kly:: DESTINATION ${config_dir})
foreach(package KLYBLELibrary DajoBase)
  configure_package_config_file(cmake/PackageConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
endforeach()
