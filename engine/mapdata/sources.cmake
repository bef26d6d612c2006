# Map data: the engine hash maps.  Public headers in engine/include/sde/,
# tests in engine/mapdata/tests/.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMMapPtrToPtr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMMapPtrToPoint.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMMapPtrToPtr_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMMapPtrToPoint_test.cpp)
