# Map screens: the data-cell strip under the map and the map browse screen.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMapDataStrip.cpp)
list(APPEND MAPNAV_LIBS CorvaneUserScreens Reskeeper Paneworks Commonry)

list(APPEND MAPNAV_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapDataStrip_test.cpp)
