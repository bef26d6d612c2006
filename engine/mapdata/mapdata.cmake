# Map data: the data set and its data-file tables (map data manager, path
# table, folder scans, data.f1), the loader container with the breadth
# index, district blocks, name files and TMC tables, and the block memory
# managers the loaders and route calculation allocate from.  Public headers
# in engine/include/sde/, private ones beside their sources (included as
# "mapdata/<Name>.h"), tests in engine/mapdata/tests/.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CBlockMemoryMng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CBlockMemPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRouteMemoryPools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDgIniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapPathTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapDataSetPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapDataMng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapDataRegistration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForBreadthIndex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForDistrict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForPOIName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForRutName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForTmcLoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapDataUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureBmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForPic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForMapIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VL_MapDataApi.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CBlockMemoryMng_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CBlockMemPool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapDataMng_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LoadForBreadthIndex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LoadForDistrict_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/NameLoaders_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LoadForTmcLoc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/PictureBmp_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LoadForPic_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LoadForMapIcon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/VL_MapDataApi_test.cpp)
