# The path search over the compiled road network of Liechtenstein against
# networkx Dijkstra (engine/routing/tests/LiechtensteinRoute_test.cpp).
corvane_test(LiechtensteinRoute_tests PER_CASE HEAVY FIXTURES set.li dump.li.graph
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/LiechtensteinRoute_test.cpp
  DEPS Valdrin nlohmann_json::nlohmann_json)
target_include_directories(LiechtensteinRoute_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(LiechtensteinRoute_tests mapmaker routecli)
