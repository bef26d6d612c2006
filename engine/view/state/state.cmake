# Map view, state: the view state record with its defaults, pictures and
# locks, the redraw handler, the draw thread and the map-slide step.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMapViewState.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapViewState_test.cpp)
