# Search screens: the rows of every result list, the result list screen,
# the search menu, the POI search and the quick-spell screen.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SearchRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchDetail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSearchResultWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSearchMenuWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPoiSearchWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQuickSpellWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchScreens.cpp)
list(APPEND MAPNAV_LIBS Reskeeper Paneworks Commonry)
