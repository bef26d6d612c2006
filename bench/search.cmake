# Search lists: narrowing a POI offset list by another list and by record
# ranges against the standard algorithms, and one step of the initials
# search against a direct substring scan of the same initials.
if(TARGET Valdrin)
  corvane_bench(CPoiIdList_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPoiIdList_bench.cpp DEPS Valdrin)
  if(TARGET CPoiIdList_bench)
    target_include_directories(CPoiIdList_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
  endif()
endif()
# The search data manager: opening a large synthetic set's search tables,
# and those of the compiled li-scale set, against reading the same files
# whole with pread.
if(TARGET Valdrin)
  corvane_bench(QueryDataMng_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/QueryDataMng_bench.cpp
    DEPS Valdrin Platform PlatformTesting GTest::gtest)
  if(TARGET QueryDataMng_bench)
    target_include_directories(QueryDataMng_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    # The li-scale set (Liechtenstein plus 100,000 synthetic POIs), compiled
    # once by the build for the open of a compiled set.
    if(TARGET mapmaker)
      set(BENCH_LI_SCALE ${CMAKE_BINARY_DIR}/testdata/li-scale)
      file(GLOB BENCH_LI_SCALE_RULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/mapmaker/rules/*)
      add_custom_command(OUTPUT ${BENCH_LI_SCALE}/out/MANIFEST.tsv
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${BENCH_LI_SCALE}
        COMMAND mapmaker build --profile li-scale ${BENCH_LI_SCALE}/out
        DEPENDS mapmaker ${BENCH_LI_SCALE_RULES}
        COMMENT "Compiling the li-scale set for the search benchmarks"
        VERBATIM)
      add_custom_target(bench_li_scale DEPENDS ${BENCH_LI_SCALE}/out/MANIFEST.tsv)
      add_dependencies(QueryDataMng_bench bench_li_scale)
      target_compile_definitions(QueryDataMng_bench PRIVATE CORVANE_LI_SCALE="${BENCH_LI_SCALE}/out/map")
    endif()
  endif()
endif()
# Search index lookups and POI record loads: the character index against a
# scan of every name, loads by record offset against the hand decoder.
if(TARGET Valdrin)
  corvane_bench(SearchIndex_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SearchIndex_bench.cpp
    DEPS Valdrin Platform PlatformTesting GTest::gtest)
  if(TARGET SearchIndex_bench)
    target_include_directories(SearchIndex_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    target_compile_definitions(SearchIndex_bench PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endif()
# Search tasks through the real engines on the li-scale set: the first
# result of an initials search and the first page of a name search near
# Vaduz, against scans of every record.
if(TARGET Valdrin AND TARGET bench_li_scale)
  corvane_bench(SearchTask_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SearchTask_bench.cpp
    DEPS Valdrin Platform PlatformTesting GTest::gtest)
  if(TARGET SearchTask_bench)
    target_include_directories(SearchTask_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    add_dependencies(SearchTask_bench bench_li_scale)
    target_compile_definitions(SearchTask_bench PRIVATE CORVANE_LI_SCALE="${BENCH_LI_SCALE}/out/map")
  endif()
endif()
# The index lookups, record loads by offset and the incremental initials
# search on the li-scale set, against scans of the same records.
if(TARGET Valdrin AND TARGET bench_li_scale)
  corvane_bench(SearchScale_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SearchScale_bench.cpp
    DEPS Valdrin Platform PlatformTesting GTest::gtest)
  if(TARGET SearchScale_bench)
    target_include_directories(SearchScale_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    add_dependencies(SearchScale_bench bench_li_scale)
    target_compile_definitions(SearchScale_bench PRIVATE CORVANE_LI_SCALE="${BENCH_LI_SCALE}/out/map")
  endif()
endif()
# A name search after every key typed, on the demo (li) set the search
# tests compile, against a scan of every name held in memory.
if(TARGET Valdrin AND TARGET search_index_li)
  corvane_bench(SearchKeystroke_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SearchKeystroke_bench.cpp
    DEPS Valdrin Platform PlatformTesting GTest::gtest)
  if(TARGET SearchKeystroke_bench)
    target_include_directories(SearchKeystroke_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    add_dependencies(SearchKeystroke_bench search_index_li)
    target_compile_definitions(SearchKeystroke_bench PRIVATE CORVANE_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li/out/map")
  endif()
endif()
