# The search rows: the rows of one 50-result page on the li-scale set
# beside the proxy search that delivered the page (after search.cmake,
# which makes bench_li_scale).
if(TARGET CorvaneMapNav AND TARGET bench_li_scale)
  corvane_bench(SearchRows_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SearchRows_bench.cpp
                DEPS CorvaneMapNav PlatformTesting)
  if(TARGET SearchRows_bench)
    target_include_directories(SearchRows_bench PRIVATE ${CMAKE_SOURCE_DIR}/program/mapnav/search)
    add_dependencies(SearchRows_bench bench_li_scale)
    target_compile_definitions(SearchRows_bench PRIVATE
      CORVANE_LI_SCALE="${CMAKE_BINARY_DIR}/testdata/li-scale/out/map")
  endif()
endif()
