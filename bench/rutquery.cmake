# Road queries: roads within 100 m of a point through the search's road
# query against a scan of every road's polyline with the same distance.
if(TARGET Valdrin)
  corvane_bench(RutQuery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RutQuery_bench.cpp DEPS Valdrin Platform)
  if(TARGET RutQuery_bench)
    target_include_directories(RutQuery_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    target_compile_definitions(RutQuery_bench PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endif()
# Nearby POIs: the search manager's nearby query on the li-scale set (made
# by bench_li_scale) against a scan of every decoded record.
if(TARGET Valdrin AND TARGET mapmaker)
  corvane_bench(PointQuery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PointQuery_bench.cpp
    DEPS Valdrin Platform PlatformTesting GTest::gtest)
  if(TARGET PointQuery_bench)
    target_include_directories(PointQuery_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    add_dependencies(PointQuery_bench bench_li_scale)
    target_compile_definitions(PointQuery_bench PRIVATE
      CORVANE_LI_SCALE="${CMAKE_BINARY_DIR}/testdata/li-scale/out/map")
  endif()
endif()
