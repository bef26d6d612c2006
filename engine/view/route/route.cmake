# Map view, route: the route layer (route with its alternative paths, track
# route, straight guide line), the turn arrow, exit numbers, route markers
# and the navigation-to-destination line.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RouteOverlays.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/RouteOverlays_test.cpp)

# The focus road over Vaduz on the Liechtenstein set the compiler writes
# (the set of the search index tests, made by search_index_li): a program
# of its own, as it needs the compiled set and the search manager.
corvane_test(FocusRoad_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/FocusRoad_test.cpp
  DEPS Valdrin)
target_include_directories(FocusRoad_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(FocusRoad_tests search_index_li)
target_compile_definitions(FocusRoad_tests PRIVATE
  CORVANE_TEST_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li")
