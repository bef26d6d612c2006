# Search lists: ascending POI record offset lists, record range lists and
# the initials search state built on them.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CPoiIdList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CJpIndexList.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CPoiIdList_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CJpIndexList_test.cpp)
