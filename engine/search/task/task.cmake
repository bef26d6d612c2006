# Search task: one asynchronous search with its thread, its paged delivery
# through the caller's callback and the table of search engines it runs.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CQueryTask.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryTask_test.cpp)
