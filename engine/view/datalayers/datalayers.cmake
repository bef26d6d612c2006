# Map view, feature layers: data layers and user map layers drawn through
# the geometry renderer, with their labels; the drawer of display layer 8.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DataLayerDrawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserLayerDrawing.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/LayerDrawing_test.cpp)
