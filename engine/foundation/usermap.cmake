# Map engine foundation, user map model: features and their style records,
# user maps and layers, data layers with features and field definitions,
# the spatial-reference wrappers over Geoshift and the SQL statement wrapper.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MSetString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMPointArray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_BaseFea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapLayerInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LayerManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFieldDef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFieldDefs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMDataLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMDataLayerMng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSQLiteLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSQLiteQueryRst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSQLiteMng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MSpatialReference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMGeoshift.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMPointArray_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_BaseFea_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_MapLayerInfo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_MapLayer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LayerManager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_MapManager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMFieldDefs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMFea_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMDataLayer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMDataLayerMng_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSQLiteLine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSQLiteQueryRst_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSQLiteMng_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMGeoshift_test.cpp)

find_package(SQLite3 REQUIRED)
list(APPEND VALDRIN_PRIVATE_LIBS SQLite::SQLite3 Geoshift)
