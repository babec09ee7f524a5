# Debian packages of the two install components, made with `cpack -G DEB` in the build folder
# (scripts/dev.sh package builds them for the /usr prefix):
#   klyble      the shared libraries, kly with its manual page and completion, the resources
#   klyble-dev  headers, static libraries, CMake packages and pkg-config files
# The runtime package's dependencies on Debian's libraries come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME klyble)
set(CPACK_PACKAGE_VENDOR KLYBLE)
set(CPACK_PACKAGE_CONTACT "KLYBLE developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "BLE serial link to BLE-to-UART bridge chips, an app base, and the kly tool")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME klyble)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "KLYBLELibrary (the BLE serial link to bridge chips), DajoBase (an app base) and the libraries
of their platform layer, shared; kly, a command-line tool that scans for, configures and sends
data to bridge chips, on a simulated radio or through BlueZ; kly-app, the desktop app for the
chips in a GTK window.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Text is measured and painted in this font; the BlueZ backend talks to bluetoothd.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "bluez")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME klyble-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Headers, static libraries, CMake packages (find_package(KLYBLELibrary), find_package(DajoBase))
and pkg-config files of KLYBLELibrary and DajoBase.")
# What the headers include and what the CMake packages look for.
set(sdbus_dev "")
if(KLY_WITH_BLUEZ)
  set(sdbus_dev " libsdbus-c++-dev,")
endif()
set(gtk_dev "")
if(KLY_WITH_GTK)
  set(gtk_dev " libgtk-4-dev, libwebkitgtk-6.0-dev, libkrb5-dev,")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "klyble (= ${PROJECT_VERSION}), nlohmann-json3-dev, libspdlog-dev,${sdbus_dev}${gtk_dev} libsecret-1-dev, libpango1.0-dev, libcairo2-dev, liburiparser-dev, pkg-config")

include(CPack)
