# Navigation: the settings table's getters against a hash map and its
# write-through save against a direct write, fsync and rename.
if(TARGET Navigation)
  corvane_bench(CControlCenter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CControlCenter_bench.cpp
                DEPS Navigation PlatformTesting)
endif()
