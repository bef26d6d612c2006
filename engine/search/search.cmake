# Search: the engine containers of the search (hash map, ordered set,
# nearest-first heap, the road queries' work pool).  Sources and tests in
# search/; one line per component.  Areas live in folders of their own,
# each listed by its <area>/<area>.cmake.
foreach(area results lists data index)
  include(${CMAKE_CURRENT_LIST_DIR}/${area}/${area}.cmake)
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/task/task.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/engines/engines.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manager/manager.cmake)
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CDistHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQueryMemPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdminDivision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GroundDistance.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/hash_map_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/set_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDistHeap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CQueryMemPool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/AdminDivision_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/SearchText_test.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/queries/queries.cmake)
