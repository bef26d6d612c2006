# Threads: mutexes, threads and their bridges, scope locks and the
# draw-request dispatcher.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/COSMutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/COSThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMutexBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CThreadBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAutoViewStaticMutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDrawDispatcher.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/COSMutex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMutexBridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/COSThread_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CThreadBridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDrawDispatcher_test.cpp)
