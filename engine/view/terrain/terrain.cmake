# Map view, terrain: the terrain files (".mimg"), their list kept by the map
# data manager, the tiles read from them, and display layer 7 that draws
# their relief and contour lines with elevation labels.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMapData_TerrainMng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTerrainFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTerrainTileCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CContourLabeler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTerrainLayer.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/TerrainFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TerrainLayer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TerrainReference_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TerrainMng_test.cpp)

# AGG's rasteriser shifts negative cell covers left by design (well defined
# on every compiler we use, and in C++20); keep the rest of the sanitizer.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/CTerrainTileCache.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")
