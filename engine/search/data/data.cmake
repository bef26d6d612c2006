# Search data: the search data manager, which reads the search record
# tables and the class alias file of a map data set into dictionaries.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryDataMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryDataMng_test.cpp)
