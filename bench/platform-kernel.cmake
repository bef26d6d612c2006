# Platform kernel: cost of waits, events and critical sections.
corvane_bench(Kernel_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Kernel_bench.cpp DEPS Platform)
