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
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRoadNavi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RoadNaviStress_test.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/tests/WalkReplay_test.cpp APPEND PROPERTY
  INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/gnss)

