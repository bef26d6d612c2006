# Search results: the result interface's shared name-match vector and the
# results for administrative areas, POI classes, roads by name, points of
# interest (with their record decoding), crossings, addresses and the
# initials-search node.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CNameMatchVec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRoadObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPoiObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCrossAddrObjects.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryResultObject_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRoadObjects_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CPoiObject_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CCrossAddrObjects_test.cpp)
