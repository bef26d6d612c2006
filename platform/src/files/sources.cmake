# Files area: device paths, files and folders, stream-device dispatch, the
# registry, libraries by name, formatting and text conversions, and the
# nesting check every XML reader of outside files runs before its parser.
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/Cp936.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/DevicePath.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/Files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/FindFiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/CrtStreams.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/Registry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/Module.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/Format.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/DamagedFiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/XmlNesting.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/UndeclaredText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/files/XmlDecoding.cpp)
# uchardet tells Big5 names of files that declare no encoding.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)
list(APPEND PLATFORM_PRIVATE_LIBS PkgConfig::UCHARDET)
list(APPEND PLATFORM_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/DevicePath_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Files_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Registry_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Module_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Format_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Cp936_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/UndeclaredText_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/XmlNesting_test.cpp)

# A tiny library the LoadLibrary tests load by name from the bin folder.
add_library(PlatformTestLib SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/PlatformTestLib.c)
# The test program is defined after this file is read: add the dependency then.
cmake_language(DEFER CALL add_dependencies Platform_tests PlatformTestLib)
# The undeclared-text test weighs the rule against uchardet on its own.
cmake_language(DEFER CALL target_link_libraries Platform_tests PRIVATE PkgConfig::UCHARDET)
