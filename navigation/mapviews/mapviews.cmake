# Map views and user layers: the browse and navigation map views, overlay
# features, the user-data proxy with its track layers and the live track.
list(APPEND NAVIGATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MapViewShared.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CBrowMapView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNaviMapView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapDataDraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CUserDataProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CUserDataTracks.cpp)

list(APPEND NAVIGATION_TEST_LIBS Trailkeep)
list(APPEND NAVIGATION_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CBrowMapView_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CNaviMapView_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapDataDraw_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CUserDataProxy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CUserDataTracks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/UserLayersConcurrency_test.cpp)
# The user layers drawn over the demo data set (the compiled Liechtenstein
# set and the configuration images, made once by fixtures of their own).
corvane_test(UserLayersDrawing_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/UserLayersDrawing_test.cpp
  DEPS Navigation ${NAVIGATION_TEST_LIBS} FIXTURES set.li cfgimages)
target_include_directories(UserLayersDrawing_tests PRIVATE ${CMAKE_SOURCE_DIR}/navigation)
# The views' tests read what reached the engine view's state.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/tests/CNaviMapView_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CBrowMapView_test.cpp APPEND PROPERTY
  INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/engine)
# The drawing test asks the engine's search manager for a road to put the
# cursor on; its header lives below the engine's folder.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/tests/UserLayersDrawing_test.cpp APPEND PROPERTY
  INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/engine)
