# Speech stand-in: prompt synthesis as a real-time factor.
if(TARGET Parlance)
  corvane_bench(Speech_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Speech_bench.cpp DEPS Parlance)
endif()
