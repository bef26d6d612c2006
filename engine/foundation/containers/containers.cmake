# Containers: the pointer list and its node blocks, the engine vector, point
# arrays and multi-part point lists, and the hash maps.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMPlex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMPtrList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMPointArray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMMapPtrToPtr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMMapPtrToPoint.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMPtrList_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/vector_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMPointArray_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMMapPtrToPtr_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMMapPtrToPoint_test.cpp)
