# The compiled road network read back: tools/mapmaker writes the li set's
# data.a12 and its graph dump, the road loader and the network container
# read it (engine/routing/tests/RoadNetworkRoundTrip_test.cpp).
corvane_test(RoadNetworkRoundTrip_tests PER_CASE HEAVY
  FIXTURES set.li dump.li.graph set.li-basemap dump.li-basemap.graph
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoadNetworkRoundTrip_test.cpp
  DEPS Valdrin nlohmann_json::nlohmann_json)
target_include_directories(RoadNetworkRoundTrip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(RoadNetworkRoundTrip_tests mapmaker)
