# Map engine foundation: engine heap, containers, strings, utility functions.
# Public headers live in engine/include/sde/ (included as "sde/<Name>.h");
# internal headers beside the sources (included as "foundation/<Name>.h");
# tests in engine/foundation/tests/ with data in tests/data/.
#
# The code page 936 table is shared with the common utilities: the engine
# compiles the same source (its symbols are hidden in each library).
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EngineHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMHeapPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMHeapPagePool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMHeapSpace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMLargeBlockList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMSpinLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMPlex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMPtrList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineUtil.cpp
  ${CMAKE_SOURCE_DIR}/common/Cp936Table.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/EngineHeap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMHeapPool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMHeapPagePool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMHeapSpace_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMPtrList_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/vector_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMString_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/EngineUtil_test.cpp)

# zlib and LZO: decompression here, compression in the shape-data converter
# and in the tests' reference round trips.
find_package(ZLIB REQUIRED)
pkg_check_modules(VALDRIN_LZO REQUIRED IMPORTED_TARGET lzo2)
list(APPEND VALDRIN_LIBS Squeezel ZLIB::ZLIB PkgConfig::VALDRIN_LZO)
