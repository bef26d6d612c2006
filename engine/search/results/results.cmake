# Search results: the result interface's shared name-match vector and the
# results for administrative areas and POI classes.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CNameMatchVec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaObjects.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryResultObject_test.cpp)
