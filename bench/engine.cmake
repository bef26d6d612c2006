# Map engine benchmarks.
#
# EngineHeap_bench compares the engine heap (each mode) with glibc's malloc
# and with jemalloc in one run.  jemalloc is linked in (it then serves malloc
# too, as in the device's program) when installed, except in the sanitizer
# build, whose allocator it would replace.
# CSQLiteMng_bench compares the SQL wrapper with raw prepared statements,
# both on jemalloc when it is installed (the device program's allocator).
if(TARGET Valdrin)
  corvane_bench(EngineHeap_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EngineHeap_bench.cpp
    DEPS Valdrin)
  pkg_check_modules(BENCH_JEMALLOC IMPORTED_TARGET jemalloc)
  if(TARGET EngineHeap_bench AND BENCH_JEMALLOC_FOUND AND NOT CORVANE_SANITIZE)
    target_link_libraries(EngineHeap_bench PRIVATE PkgConfig::BENCH_JEMALLOC)
    target_compile_definitions(EngineHeap_bench PRIVATE CORVANE_BENCH_JEMALLOC=1)
  endif()
endif()

if(TARGET Valdrin)
  find_package(SQLite3)
  if(SQLite3_FOUND)
    corvane_bench(CSQLiteMng_bench
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CSQLiteMng_bench.cpp
      DEPS Valdrin Platform SQLite::SQLite3)
    # Both sides run on the program's process allocator.
    if(TARGET CSQLiteMng_bench AND BENCH_JEMALLOC_FOUND AND NOT CORVANE_SANITIZE)
      target_link_libraries(CSQLiteMng_bench PRIVATE PkgConfig::BENCH_JEMALLOC)
    endif()
  endif()
endif()
