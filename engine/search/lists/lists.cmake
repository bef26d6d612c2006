# Search lists: ascending POI record offset lists and record range lists.
list(APPEND VALDRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPoiIdList.cpp)

list(APPEND VALDRIN_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CPoiIdList_test.cpp)
