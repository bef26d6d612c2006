# Routing: the route objects (route feature, network route, way points,
# paths and their points and guidance records), the route calculation
# settings and the route text file.  Public headers in engine/include/sde/,
# tests in engine/routing/tests/.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_Pathpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_WayPoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_NetworkPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_NetworkRoute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_NetworkRouteFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_FeatureRoute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_NetworkPathInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_NetworkLoadForRPData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForRut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_NetworkMainDataContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_NetworkRoadCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSearchNodeTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoadCost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CBiDirSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRouteLegSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManoeuvreKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PromptText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTurnListBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGuideVoice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CNavGuide.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VL_GuideApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRoutePathBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRouteMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/RouteObjects_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_NetworkPathInfo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RouteFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_NetworkLoadForRPData_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LoadForRut_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_NetworkMainDataContainer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RoadNetworkFormat_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RoadCost_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/FlatRouteSearch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ManoeuvreKeys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/PromptText_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTurnListBuilder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGuideVoice_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CNavGuide_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/VL_GuideApi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRoutePathBuilder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRouteMng_test.cpp)
