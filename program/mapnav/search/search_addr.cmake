# Address and crossing search: the screen that narrows area, city, street
# and house number (or second street) level by level.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CAddrSearchWnd.cpp)
list(APPEND MAPNAV_LIBS CorvaneUserScreens Navigation Reskeeper Paneworks)
