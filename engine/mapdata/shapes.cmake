# Map data: shape-data layers — the shapefile converter (shapelib in, LZO1X
# out), the shape-data file layout and the shape-data manager with its
# loader.  Sources and tests in shapes/.
pkg_check_modules(VALDRIN_SHP REQUIRED IMPORTED_TARGET shapelib)
# Public: the tests write their shapefile fixtures with shapelib.
list(APPEND VALDRIN_LIBS PkgConfig::VALDRIN_SHP)
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shapes/ShpDataFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shapes/CShpConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shapes/CMShpDataMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shapes/tests/CShpConverter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shapes/tests/CMShpDataMng_test.cpp)

# The round trip of the compiler's shapefiles (mapmaker extra) runs in the
# map-data round-trip program beside the other compiled files.
if(TARGET MapDataRoundTrip_tests)
  target_sources(MapDataRoundTrip_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shapes/tests/ShapeRoundTrip_test.cpp)
endif()
