# User-map model: features and their style records, map layers, maps and
# their managers, data layers with their features and field definitions.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_BaseFea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapLayerInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LayerManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_UserMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFieldDef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFieldDefs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMDataLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMDataLayerMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_BaseFea_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_MapLayerInfo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_MapLayer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LayerManager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_MapManager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_UserMap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMFieldDefs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMFea_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMDataLayer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMDataLayerMng_test.cpp)
