# Map engine benchmarks.
#
# EngineHeap_bench compares the engine heap (each mode) with the system
# allocator; EngineHeap_jemalloc_bench, the same source linked with jemalloc
# (which then serves malloc too), compares it with jemalloc (not in the
# sanitizer build, whose allocator jemalloc would replace).
if(TARGET Valdrin)
  corvane_bench(EngineHeap_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EngineHeap_bench.cpp
    DEPS Valdrin)
  pkg_check_modules(BENCH_JEMALLOC IMPORTED_TARGET jemalloc)
  if(TARGET EngineHeap_bench AND BENCH_JEMALLOC_FOUND AND NOT CORVANE_SANITIZE)
    corvane_bench(EngineHeap_jemalloc_bench
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EngineHeap_bench.cpp
      DEPS Valdrin PkgConfig::BENCH_JEMALLOC)
    target_compile_definitions(EngineHeap_jemalloc_bench PRIVATE CORVANE_BENCH_JEMALLOC=1)
  endif()
endif()
