# Map view, grid: the coordinate-grid step, the degree labels, the
# direction-arrow walk along a line and the compass needle.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GridLabels.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/GridLabels_test.cpp)
