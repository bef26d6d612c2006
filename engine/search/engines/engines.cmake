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
  corvane_test(EnginesRoundTrip_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/EnginesRoundTrip_test.cpp
    DEPS Valdrin nlohmann_json::nlohmann_json)
  target_include_directories(EnginesRoundTrip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(EnginesRoundTrip_tests search_index_li)
  target_compile_definitions(EnginesRoundTrip_tests PRIVATE CORVANE_TEST_SEARCH_LI="${SEARCH_INDEX_LI}")
endif()
