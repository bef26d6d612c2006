# Receiver library: NMEA parser throughput.
if(TARGET Fixwell)
  corvane_bench(CNmeaParser_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CNmeaParser_bench.cpp DEPS Fixwell Commonry Platform)
  if(TARGET CNmeaParser_bench)
    target_include_directories(CNmeaParser_bench PRIVATE ${CMAKE_SOURCE_DIR}/gnss ${CMAKE_SOURCE_DIR}/gnss/tests)
  endif()
endif()
