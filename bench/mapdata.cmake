# Map data: names read through their loaders against pread of the same
# bytes; small block-memory-manager allocations against malloc/free; map
# icons drawn against the platform's AlphaBlend; POI records decoded by
# field id against a hand-written decoder of the same bytes; the first frame
# of 80 waypoints whose symbol pictures are hostile (refused) beside plain ones.
if(TARGET Valdrin)
  corvane_bench(MapDataNames_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapDataNames_bench.cpp
    DEPS Valdrin Platform PlatformTesting)
  corvane_bench(CBlockMemoryMng_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CBlockMemoryMng_bench.cpp DEPS Valdrin)
  corvane_bench(CRecordSet_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CRecordSet_bench.cpp
    DEPS Valdrin Platform PlatformTesting)
  corvane_bench(MapIcon_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapIcon_bench.cpp DEPS Valdrin Platform PlatformTesting)
  find_package(ZLIB REQUIRED)
  corvane_bench(MapSymbols_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapSymbols_bench.cpp
    DEPS Valdrin Platform PlatformTesting ZLIB::ZLIB)
endif()
