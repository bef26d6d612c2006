# Search queries: the synchronous road queries (roads near a point, roads of
# a block, with or without their network records).
list(APPEND VALDRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CRutQuery.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/CRutBlockCache.cpp)

# Road queries on networks the compiler builds (a fixture of edge cases and
# the Liechtenstein set against its dumped geometry): a program of its own,
# as it runs the built compiler.
find_library(GEOGRAPHICLIB_LIBRARY GeographicLib REQUIRED)
corvane_test(RutQuery_tests PER_CASE HEAVY FIXTURES set.li dump.li.graph-geometry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RutQueryFixture_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/RutQueryLiechtenstein_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/RutBlockCache_test.cpp
  DEPS Valdrin nlohmann_json::nlohmann_json ${GEOGRAPHICLIB_LIBRARY})
add_dependencies(RutQuery_tests mapmaker)
target_include_directories(RutQuery_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The 16-bit-flag POI record decoder of the point queries.
list(APPEND VALDRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/PoiRecord16.cpp)

# The nearby and point queries (POIs near a point, the nearest crossing or
# house number, a POI by position and name).
list(APPEND VALDRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPointQuery.cpp)
list(APPEND VALDRIN_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PoiRecord16_test.cpp)

# The nearby and point queries on the Liechtenstein set the compiler writes
# (the set and dump of the search index tests).
if(TARGET search_index_li)
  corvane_test(PointQuery_tests PER_CASE HEAVY FIXTURES set.li-basemap dump.li-basemap
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PointQuery_test.cpp
    DEPS Valdrin nlohmann_json::nlohmann_json)
  target_include_directories(PointQuery_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(PointQuery_tests search_index_li)
  target_compile_definitions(PointQuery_tests PRIVATE CORVANE_TEST_SEARCH_LI="${SEARCH_INDEX_LI}")
endif()
