# Map view, features: the base map's POIs, road names and simplified lines
# drawn per display block (icons and labels for the frame, lines through
# the pixel line canvas).
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockFeatures.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/BlockFeatures_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RoadNamesOnMap_test.cpp)
