# Map view, terrain: the terrain files (".mimg"), their list kept by the map
# data manager, and the tiles read from them.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMapData_TerrainMng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTerrainFile.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/TerrainFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TerrainMng_test.cpp)

