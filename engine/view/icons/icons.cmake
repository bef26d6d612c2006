# Map view, icons: the background fill, icons by id (cursor, centre mark,
# markers, the frame's icon list) and the display layers' second pass.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Icons.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/Icons_test.cpp)
