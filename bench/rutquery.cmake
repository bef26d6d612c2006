# Road queries: roads within 100 m of a point through the search's road
# query against a scan of every road's polyline with the same distance.
if(TARGET Valdrin)
  corvane_bench(RutQuery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RutQuery_bench.cpp DEPS Valdrin Platform)
  if(TARGET RutQuery_bench)
    target_include_directories(RutQuery_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    target_compile_definitions(RutQuery_bench PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endif()
