# Search: the road objects the road queries hand out and map matching and
# the route settings keep (CRutObject).
list(APPEND VALDRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CRutObject.cpp)
list(APPEND VALDRIN_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CRutObject_test.cpp)
