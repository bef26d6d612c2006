# Map view, labels of data and user layers: the label manager with its
# occupancy grid, and the tile grid of contour labels.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMLabelMng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMLabelTileGrid.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMLabelMng_test.cpp)
