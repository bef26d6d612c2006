# Search data: the search data manager, which reads the search record
# tables and the class alias file of a map data set into dictionaries.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryDataMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryDataMng_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/NamesByCode_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/SearchGoldens_test.cpp)

# The search tables' byte goldens, shared with the compiler's checks.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/SearchGoldens_test.cpp PROPERTIES
  COMPILE_DEFINITIONS SEARCH_GOLDENS_JSON="${CMAKE_SOURCE_DIR}/tools/mapmaker/verify/search-goldens.json")

# The search tables of the compiled Liechtenstein set, in the map-data
# round trip (it runs the compiler).
if(TARGET MapDataRoundTrip_tests)
  target_sources(MapDataRoundTrip_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/SearchRoundTrip_test.cpp)
endif()
