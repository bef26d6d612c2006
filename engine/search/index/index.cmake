# Search index: the lookups in the search indexes of the loaded data
# (characters, words, classes, blocks and areas, telephone numbers,
# initials) that narrow a search before it decodes records.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryBlockReader.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryBlockReader_test.cpp)

# The lookups and record decoding on the Liechtenstein set the compiler
# writes: a program of its own, over the set and its dump made once by the
# build (testdata/search-index-li).
find_package(nlohmann_json 3 REQUIRED)
corvane_test(SearchIndexRoundTrip_tests PER_CASE HEAVY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SearchIndexRoundTrip_test.cpp
  DEPS Valdrin nlohmann_json::nlohmann_json)
add_dependencies(SearchIndexRoundTrip_tests mapmaker)
target_include_directories(SearchIndexRoundTrip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set(SEARCH_INDEX_LI ${CMAKE_BINARY_DIR}/testdata/search-index-li)
file(GLOB SEARCH_INDEX_LI_RULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/mapmaker/rules/*)
# A copy of the made-once set and dump (platform/testing/MadeOnce.h), so the
# tests' fixtures set.li and dump.li find them made and the set is compiled once.
add_custom_command(OUTPUT ${SEARCH_INDEX_LI}/dump.json
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SEARCH_INDEX_LI}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SEARCH_INDEX_LI}
  COMMAND sh -c "set -e; made=$($<TARGET_FILE:made_once> set '--profile li'); cp -R \"$made\" ${SEARCH_INDEX_LI}/out"
  COMMAND sh -c "set -e; dump=$($<TARGET_FILE:made_once> dump '--profile li'); cp \"$dump\" ${SEARCH_INDEX_LI}/dump.json.part"
  COMMAND ${CMAKE_COMMAND} -E rename ${SEARCH_INDEX_LI}/dump.json.part ${SEARCH_INDEX_LI}/dump.json
  DEPENDS mapmaker made_once ${SEARCH_INDEX_LI_RULES}
  COMMENT "Compiling the Liechtenstein set for the search index tests"
  VERBATIM)
add_custom_target(search_index_li DEPENDS ${SEARCH_INDEX_LI}/dump.json)
add_dependencies(SearchIndexRoundTrip_tests search_index_li)
target_compile_definitions(SearchIndexRoundTrip_tests PRIVATE CORVANE_TEST_SEARCH_LI="${SEARCH_INDEX_LI}")
