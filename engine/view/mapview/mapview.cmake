# Map view, interface: the exported map view, the view mutex's scope lock,
# the frame door and the user-layer registry; the view factory is given to
# the controller when the engine loads.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMapView.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapView_test.cpp)
