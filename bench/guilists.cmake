# GUI framework lists: a page of a virtual list against the same texts drawn
# with plain text calls.
if(TARGET Paneworks)
  corvane_bench(BaseList_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/BaseList_bench.cpp
                DEPS Paneworks Platform PlatformTesting)
endif()
