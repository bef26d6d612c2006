# Engine heap: its entry points, the block pool, the page pool, the
# reserved space of the production mode, its arenas and per-thread caches, the
# large-block list and the spin lock the allocators share.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EngineHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMHeapPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMHeapPagePool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMHeapSpace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMHeapArenas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMThreadCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMLargeBlockList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMSpinLock.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/EngineHeap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMHeapPool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMHeapPagePool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMHeapSpace_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMHeapArenas_test.cpp)
