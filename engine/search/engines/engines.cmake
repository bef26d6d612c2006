# Search engines: the three engines a search task runs (fixed search files,
# a base map with blocks, the first layout of the search data) and the
# multi-word POI search they share.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CFixedFileEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CBlockEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFirstLayoutEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QueryByWords.cpp)

# The engines through search tasks on the Liechtenstein set the compiler
# writes (the set and dump of the search index tests).
if(TARGET search_index_li)
  # The li-scale cases read the largest set through the sanitizers: a few
  # minutes of a quiet core (the set itself is made by its fixture).
  find_library(GEOGRAPHICLIB_LIBRARY GeographicLib REQUIRED)
  corvane_test(EnginesRoundTrip_tests PER_CASE TIMEOUT 900 HEAVY
    FIXTURES set.li-basemap dump.li-basemap set.li-scale dump.li-scale set.names-fixture dump.names-fixture
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/EnginesRoundTrip_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/SearchAsTyped_test.cpp
    DEPS Valdrin nlohmann_json::nlohmann_json ${GEOGRAPHICLIB_LIBRARY})
  target_include_directories(EnginesRoundTrip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(EnginesRoundTrip_tests search_index_li)
  target_compile_definitions(EnginesRoundTrip_tests PRIVATE CORVANE_TEST_SEARCH_LI="${SEARCH_INDEX_LI}")
endif()

# The engines on the Chinese fixture: the national set (names, initials,
# words and phones of CJK names, the list searches, the multi-word search)
# and the base map with one block per province.  The sets come from the
# compiler's target mapmaker_test_zh; their dumps are written here.
if(TARGET search_index_li)
  set(ENGINES_ZH ${CMAKE_BINARY_DIR}/testdata)
  file(GLOB _engines_zh_rules CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/mapmaker/rules/zh/*)
  add_custom_command(OUTPUT ${ENGINES_ZH}/zh-fixture-dump.json
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ENGINES_ZH}
    # The made-once dump (platform/testing/MadeOnce.h), which the fixture dump.zh-fixture then finds made.
    COMMAND sh -c "set -e; made=$($<TARGET_FILE:made_once> dump '--profile zh-fixture'); cp \"$made\" ${ENGINES_ZH}/zh-fixture-dump.json.part"
    COMMAND ${CMAKE_COMMAND} -E rename ${ENGINES_ZH}/zh-fixture-dump.json.part ${ENGINES_ZH}/zh-fixture-dump.json
    DEPENDS mapmaker made_once ${SEARCH_INDEX_LI_RULES} ${_engines_zh_rules}
    COMMENT "Dumping the Chinese fixture sets"
    VERBATIM)
  add_custom_target(engines_zh_dumps DEPENDS ${ENGINES_ZH}/zh-fixture-dump.json)
  corvane_test(EnginesZh_tests PER_CASE HEAVY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/EnginesZh_test.cpp
    DEPS Valdrin nlohmann_json::nlohmann_json)
  target_include_directories(EnginesZh_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(EnginesZh_tests engines_zh_dumps mapmaker_test_zh)
  target_compile_definitions(EnginesZh_tests PRIVATE CORVANE_TEST_ZH="${ENGINES_ZH}")
endif()

# The first layout of the search data on the compiler's v23 fixture: the
# data manager's dictionaries against the compiler's account, the old
# record format, and the first-layout engine's lists, roads, crossings and
# addresses.
# The set comes from the compiler's target mapmaker_test_v23.
if(TARGET search_index_li)
  corvane_test(FirstLayoutSet_tests PER_CASE HEAVY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/FirstLayoutSet_test.cpp
    DEPS Valdrin nlohmann_json::nlohmann_json)
  target_include_directories(FirstLayoutSet_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(FirstLayoutSet_tests mapmaker_test_v23)
  target_compile_definitions(FirstLayoutSet_tests PRIVATE CORVANE_TEST_V23="${CMAKE_BINARY_DIR}/testdata")
endif()
