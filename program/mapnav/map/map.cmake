# Map screens: the navigation controller, the data-cell strip under the
# map, the map browse screen and the navigation map page.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CNaviSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapDataStrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapBrowseWnd.cpp)
list(APPEND MAPNAV_LIBS CorvaneUserScreens Reskeeper Paneworks Commonry)

list(APPEND MAPNAV_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CNaviSession_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapDataStrip_test.cpp)
