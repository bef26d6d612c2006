# Map view, route: the route layer (route with its alternative paths, track
# route, straight guide line), the turn arrow, exit numbers, route markers
# and the navigation-to-destination line.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RouteOverlays.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/RouteOverlays_test.cpp)
