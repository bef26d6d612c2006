# Search index: the lookups in the search indexes of the loaded data
# (characters, words, classes, blocks and areas, telephone numbers,
# initials) that narrow a search before it decodes records.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryBlockReader.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryBlockReader_test.cpp)

# The lookups and record decoding on the Liechtenstein set the compiler
# writes: a program of its own, as it runs the built compiler.
find_package(nlohmann_json 3 REQUIRED)
corvane_test(SearchIndexRoundTrip_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SearchIndexRoundTrip_test.cpp
  DEPS Valdrin nlohmann_json::nlohmann_json)
add_dependencies(SearchIndexRoundTrip_tests mapmaker)
target_include_directories(SearchIndexRoundTrip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
