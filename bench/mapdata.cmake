# Map data: names read through their loaders against pread of the same
# bytes; small block-memory-manager allocations against malloc/free; map
# icons drawn against the platform's AlphaBlend.
if(TARGET Valdrin)
  corvane_bench(MapDataNames_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapDataNames_bench.cpp
    DEPS Valdrin Platform PlatformTesting)
  corvane_bench(CBlockMemoryMng_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CBlockMemoryMng_bench.cpp DEPS Valdrin)
  corvane_bench(MapIcon_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapIcon_bench.cpp DEPS Valdrin Platform PlatformTesting)
endif()
