# Map engine foundation.  Each area lives in a folder of its own with its
# sources, private headers and tests (<area>/tests/), listed by its
# <area>/<area>.cmake; what stays here is the engine controller with its
# en.ini tool and the engine's free utility functions (number and text
# conversions, bounded reads from memory, zlib and LZO decompression).
# Public headers live in engine/include/sde/ (included as "sde/<Name>.h");
# private headers beside their sources (included as
# "foundation/<area>/<Name>.h").
#
# The code page 936 table is shared with the common utilities: the engine
# compiles the same source (its symbols are hidden in each library).
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EngineUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CIniCfg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSDEControler.cpp
  ${CMAKE_SOURCE_DIR}/common/Cp936Table.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/EngineUtil_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CIniCfg_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSDEControler_test.cpp)

# zlib and LZO: decompression here, compression in the shape-data converter
# and in the tests' reference round trips.
find_package(ZLIB REQUIRED)
pkg_check_modules(VALDRIN_LZO REQUIRED IMPORTED_TARGET lzo2)
list(APPEND VALDRIN_LIBS Squeezel ZLIB::ZLIB PkgConfig::VALDRIN_LZO)

foreach(area memory text containers geometry io threads usermap sql)
  include(${CMAKE_CURRENT_LIST_DIR}/${area}/${area}.cmake)
endforeach()
