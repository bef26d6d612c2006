# Navigation logic: the navigation interface, the straight-line leg
# strategies, straight-line navigation and its destination overlay, the
# road-route manager, road navigation and its engine port.
list(APPEND NAVIGATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/INavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNaviLeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLineNaviOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLineNavi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoadEnginePort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRouteManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/COffRoute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTimeToGo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRoadNavi.cpp)
# The fix record (GPSInfo.h) comes with the track library's public headers;
# road navigation speaks its prompts through the speech stand-in.
list(APPEND NAVIGATION_LIBS Trailkeep Parlance)
# The tests convert fixes through the offset library where its datum applies
# and replay receiver logs through the receiver library's parser.
list(APPEND NAVIGATION_TEST_LIBS Trailkeep Encrypt Fixwell)

list(APPEND NAVIGATION_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/INavigation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CNaviLeg_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CLineNavi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CLineNaviOverlay_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/WalkReplay_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRouteManager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/COffRoute_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTimeToGo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRoadNavi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RoadNaviStress_test.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/tests/WalkReplay_test.cpp APPEND PROPERTY
  INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/gnss)

# Drives replayed through the road navigator on the compiled set of
# Liechtenstein (runs the map-data compiler and tools/drivesim).
find_package(nlohmann_json 3 REQUIRED)
corvane_test(RoadNaviDrive_tests PER_CASE HEAVY FIXTURES set.li dump.li.graph
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoadNaviDrive_test.cpp
  DEPS Navigation Valdrin Fixwell Trailkeep Encrypt Parlance nlohmann_json::nlohmann_json)
target_include_directories(RoadNaviDrive_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/engine
  ${CMAKE_SOURCE_DIR}/engine/routing/tests ${CMAKE_SOURCE_DIR}/gnss)
add_dependencies(RoadNaviDrive_tests mapmaker)
