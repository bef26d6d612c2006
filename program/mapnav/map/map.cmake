# Map and navigation screens: the navigation controller, the navigation
# map page.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CNaviSession.cpp)

list(APPEND MAPNAV_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CNaviSession_test.cpp)
