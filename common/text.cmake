# Text conversion and small helpers, the XML settings store, UTF-16 ini files.
list(APPEND COMMONRY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Cp936Table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextConv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MathUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CConfigMan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CIniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveReports.cpp)

# The tables' symbols are hidden inside the library, so the tests compile
# their own copy of the generated source.
list(APPEND COMMONRY_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Cp936Table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/Cp936Table_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TextConv_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TextUtil_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/MathUtil_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/AppPath_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CConfigMan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CIniFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/SaveReports_test.cpp)

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/AppPath.cpp PROPERTIES
  COMPILE_DEFINITIONS "COMMONRY_PRODUCT_VERSION=L\"${PROJECT_VERSION}\"")
