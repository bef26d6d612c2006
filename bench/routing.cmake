# Routing: a calculated path built in and released from its own pool
# against the same records from new/delete.
if(TARGET Valdrin)
  corvane_bench(CPathMemoryManage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPathMemoryManage_bench.cpp DEPS Valdrin)
endif()
# Road network: blocks through the road loader and a level run into the
# network container beside pread of the same bytes; search node tables
# beside std::unordered_map with the same keys.
if(TARGET Valdrin)
  corvane_bench(RoadNetwork_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoadNetwork_bench.cpp
    DEPS Valdrin Platform PlatformTesting)
  target_include_directories(RoadNetwork_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
endif()
# Guidance: the per-fix refresh through the guidance interface along
# routes of 2 000 and 50 000 points beside a prefix-sum lookup of the
# remaining distance.
if(TARGET Valdrin)
  corvane_bench(CNavGuide_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CNavGuide_bench.cpp DEPS Valdrin)
  if(TARGET CNavGuide_bench)
    target_include_directories(CNavGuide_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
  endif()
endif()
# Route queries: the path search over the compiled Liechtenstein network
# and over the synthetic country ("mapmaker country") beside Boost Graph
# Library Dijkstra on the same graph and weights.
if(TARGET Valdrin)
  find_package(nlohmann_json 3 REQUIRED)
  corvane_bench(Route_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Route_bench.cpp
    DEPS Valdrin Platform PlatformTesting nlohmann_json::nlohmann_json)
  if(TARGET Route_bench)
    add_dependencies(Route_bench mapmaker routecli)
    # CORVANE_BIN_DIR: the synthetic country is made once in the build tree.
    target_compile_definitions(Route_bench PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      CORVANE_DATA_DIR="${CORVANE_DATA_DIR}" CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  endif()
endif()
# Map matching: one fix through the matching tool over a two-hour drive on
# Liechtenstein beside a nearest-segment query in a Boost.Geometry R-tree.
if(TARGET Valdrin AND TARGET Fixwell)
  corvane_bench(MatchRoad_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatchRoad_bench.cpp DEPS Valdrin Fixwell Platform)
  if(TARGET MatchRoad_bench)
    target_include_directories(MatchRoad_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR}/gnss)
    target_compile_definitions(MatchRoad_bench PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endif()
