# Routing: a calculated path built in and released from its own pool
# against the same records from new/delete.
if(TARGET Valdrin)
  corvane_bench(CPathMemoryManage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPathMemoryManage_bench.cpp DEPS Valdrin)
endif()
