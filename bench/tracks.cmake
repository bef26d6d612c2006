# Track library: appending points with statistics, simplifying a long track.
if(TARGET Trailkeep)
  corvane_bench(CTrack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CTrack_bench.cpp DEPS Trailkeep)
  if(TARGET CTrack_bench)
    target_include_directories(CTrack_bench PRIVATE ${CMAKE_SOURCE_DIR}/tracks/tests)
  endif()
endif()
