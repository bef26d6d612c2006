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

# The round trip of the compiler's shapefiles and grid files (mapmaker
# extra, made once per build into testdata/extra) runs in the map-data
# round-trip program beside the other compiled files.
if(TARGET MapDataRoundTrip_tests)
  set(MAPMAKER_TEST_EXTRA ${CMAKE_BINARY_DIR}/testdata/extra-out)
  add_custom_command(OUTPUT ${MAPMAKER_TEST_EXTRA}/extra/README.md
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${MAPMAKER_TEST_EXTRA}
    COMMAND mapmaker extra ${MAPMAKER_TEST_EXTRA}
    DEPENDS mapmaker
    COMMENT "Writing the shapefiles and grid files of the extract")
  add_custom_target(mapmaker_test_extra DEPENDS ${MAPMAKER_TEST_EXTRA}/extra/README.md)
  add_dependencies(MapDataRoundTrip_tests mapmaker_test_extra)
  target_compile_definitions(MapDataRoundTrip_tests PRIVATE CORVANE_TEST_EXTRA="${MAPMAKER_TEST_EXTRA}/extra")
  target_sources(MapDataRoundTrip_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shapes/tests/ShapeRoundTrip_test.cpp
                                                ${CMAKE_CURRENT_LIST_DIR}/grid/tests/GridRoundTrip_test.cpp)
endif()
