# Search proxy: the screens' front end to the engine's search manager.
# The manager's header lives below the engine's folder.
list(APPEND NAVIGATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryProxy.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CQueryProxy.cpp APPEND PROPERTY
  INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/engine)

# The proxy against the real search manager on the Liechtenstein set the
# compiler writes (the set and dump of the search index tests) and on the
# Chinese fixture set.
if(TARGET search_index_li)
  corvane_test(QueryProxy_tests PER_CASE HEAVY FIXTURES dump.zh-fixture
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryProxy_test.cpp
    DEPS Navigation Valdrin nlohmann_json::nlohmann_json)
  target_include_directories(QueryProxy_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/engine)
  add_dependencies(QueryProxy_tests search_index_li mapmaker_test_zh)
  target_compile_definitions(QueryProxy_tests PRIVATE
    CORVANE_TEST_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li"
    CORVANE_TEST_ZH="${CMAKE_BINARY_DIR}/testdata")
endif()
