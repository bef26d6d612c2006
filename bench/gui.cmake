# GUI framework: text into the frame's 565 surface against the engine's
# renderer called directly, the coalescing fetch, full-screen updates.
if(TARGET Paneworks)
  corvane_bench(Paneworks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Paneworks_bench.cpp
                DEPS Paneworks Valdrin Platform PlatformTesting)
endif()
