# User data: attribute fields, user points, point lines and saved routes,
# the user database "User.data" and its waypoint, route and alarm stores.
list(APPEND NAVIGATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TFields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGeoPt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWayPt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGeoLine.cpp)

list(APPEND NAVIGATION_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/TFields_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CWayPt_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGeoLine_test.cpp)
