# Search manager: engine tool 0, the query conditions, the start and control
# of search tasks, the incremental initials search, names and divisions.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryMng_test.cpp)
