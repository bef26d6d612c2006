# Kernel area: handle table, threads, waitable objects, critical sections,
# the platform clock.
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kernel/Handles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kernel/Waitable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kernel/Thread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kernel/SyncObjects.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kernel/CriticalSection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kernel/Clock.cpp)
list(APPEND PLATFORM_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Kernel_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Clock_test.cpp)
