# Map matching: the matcher's block cache and road records, its angles, the
# matcher's state with its fix filter, heading estimate, radii and history,
# free matching on the road network and matching against the active route;
# the matching tool (engine tool 2) with the navigation lock.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CNetBlockCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MatchAngle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRoadMatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRoadMatcherFree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRoadMatcherRoute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMiniLocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTmcDataMng.cpp)
list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/MatchRecords_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRoadMatcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMiniLocation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTmcDataMng_test.cpp)

# Matching scenarios over small networks built by the map compiler.
corvane_test(MatchScenario_tests PER_CASE HEAVY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MatchScenario_test.cpp
  DEPS Valdrin)
target_include_directories(MatchScenario_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(MatchScenario_tests mapmaker)

# Simulated drives along routes on the compiled set of Liechtenstein,
# replayed through the receiver library's parser into the matching tool.
corvane_test(LiechtensteinDrive_tests PER_CASE HEAVY FIXTURES set.li dump.li.graph
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/LiechtensteinDrive_test.cpp
  DEPS Valdrin Fixwell nlohmann_json::nlohmann_json)
target_include_directories(LiechtensteinDrive_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/gnss)
add_dependencies(LiechtensteinDrive_tests mapmaker)
