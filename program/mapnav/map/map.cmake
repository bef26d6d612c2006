# Map screens: the navigation controller, the data-cell strip under the
# map, the map browse screen and the navigation map page.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CNaviSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPaintMemo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapDataStrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapBrowseWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNaviMapWnd.cpp)
list(APPEND MAPNAV_LIBS CorvaneUserScreens Reskeeper Paneworks Commonry)

list(APPEND MAPNAV_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CNaviSession_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapDataStrip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CPaintMemo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CNaviMapWnd_test.cpp)

# The browse screen over the compiled Liechtenstein set, under the window
# manager of the outdoor screens' tests (the waypoint symbols from the demo
# device made once).
if(TARGET search_index_li)
  find_library(GEOGRAPHICLIB_LIBRARY GeographicLib REQUIRED)
  corvane_test(CorvaneMapBrowse_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CMapBrowseWnd_test.cpp
    DEPS CorvaneMapNav CorvaneOutdoorScreens CorvaneUserScreens ${GEOGRAPHICLIB_LIBRARY}
    FIXTURES set.li cfgimages device)
  target_include_directories(CorvaneMapBrowse_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/program/outdoor/screens/tests ${CMAKE_SOURCE_DIR}/program/outdoor/tests
    ${CMAKE_SOURCE_DIR}/program/settings/tests ${CMAKE_SOURCE_DIR}/program/shell/tests)
  add_dependencies(CorvaneMapBrowse_tests search_index_li Respack)
  target_compile_definitions(CorvaneMapBrowse_tests PRIVATE
    CORVANE_TEST_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li")
endif()

# The browse screen in the running program (runs the built program, the
# compiler and the device-tree script).
corvane_test(CorvaneMapBrowse_keys_tests PER_CASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MapBrowseKeys_test.cpp DEPS Platform)
target_include_directories(CorvaneMapBrowse_keys_tests PRIVATE ${CMAKE_SOURCE_DIR}/program/tests)
add_dependencies(CorvaneMapBrowse_keys_tests Corvane mapmaker Respack)

# Straight-line and road navigation to a waypoint in the running program,
# against a Python walk of the replayed receiver log.
corvane_test(CorvaneLineNavi_keys_tests PER_CASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/LineNaviKeys_test.cpp DEPS Platform Parlance)
target_include_directories(CorvaneLineNavi_keys_tests PRIVATE ${CMAKE_SOURCE_DIR}/program/tests)
add_dependencies(CorvaneLineNavi_keys_tests Corvane mapmaker Respack)

# Road navigation leaving the route in the running program (routecli's path
# driven by tools/drivesim); one case drives the whole route, some 230 s of
# samples, so a loaded machine gets twice the usual time.
corvane_test(CorvaneOffRoute_keys_tests PER_CASE TIMEOUT 600 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/OffRouteKeys_test.cpp DEPS Platform)
target_include_directories(CorvaneOffRoute_keys_tests PRIVATE ${CMAKE_SOURCE_DIR}/program/tests)
add_dependencies(CorvaneOffRoute_keys_tests Corvane mapmaker Respack routecli)
