# Benchmarks of the platform layer; the blits are measured against pixman.
pkg_check_modules(BENCH_PIXMAN IMPORTED_TARGET pixman-1)
if(BENCH_PIXMAN_FOUND)
  corvane_bench(Gdi_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Gdi_bench.cpp DEPS Platform PlatformTesting PkgConfig::BENCH_PIXMAN)
endif()
