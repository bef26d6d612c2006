# The round trip of the map data: the compiler (tools/mapmaker) writes the
# Liechtenstein sets and damaged copies of their files, the readers of
# Valdrin read them back (engine/mapdata/tests/RoundTrip_test.cpp; the
# display files through the display-block loader in
# engine/view/basemap/tests/DisplayBlocksRoundTrip_test.cpp).  A
# program of its own: it runs the built compiler and, for the district
# reference, OGR through tools/mapmaker/verify/district_reference.py.
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
corvane_test(MapDataRoundTrip_tests PER_CASE HEAVY
  FIXTURES set.li dump.li dump.li.search set.li-basemap dump.li-basemap dump.li-basemap.search set.li-a4 dump.li-a4
           set.v23 dump.v23.search
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoundTrip_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/CompiledPictures_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/CutShortFiles_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../view/basemap/tests/DisplayBlocksRoundTrip_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../view/basemap/tests/OutdoorMap_test.cpp
  DEPS Valdrin nlohmann_json::nlohmann_json ZLIB::ZLIB)
target_include_directories(MapDataRoundTrip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(MapDataRoundTrip_tests mapmaker)
