# Benchmarks of the platform layer.
corvane_bench(Gdi_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Gdi_bench.cpp DEPS Platform PlatformTesting)
