# Search manager: engine tool 0, the query conditions, the start and control
# of search tasks, the incremental initials search, names and divisions.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryMng_test.cpp)

# The manager on the sets the compiler writes: Liechtenstein (the set and its
# dump of the search index tests), and v23 and li-scale, which the tests make
# once per build tree.
if(TARGET search_index_li)
  # The li-scale cases read the largest set through the sanitizers: a few
  # minutes of a quiet core (the set itself is made by its fixture).
  corvane_test(QueryMngRoundTrip_tests PER_CASE TIMEOUT 900 HEAVY FIXTURES set.li-scale set.v23 dump.v23
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/QueryMngRoundTrip_test.cpp
    DEPS Valdrin nlohmann_json::nlohmann_json)
  target_include_directories(QueryMngRoundTrip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(QueryMngRoundTrip_tests search_index_li)
  target_compile_definitions(QueryMngRoundTrip_tests PRIVATE CORVANE_TEST_SEARCH_LI="${SEARCH_INDEX_LI}")
endif()
