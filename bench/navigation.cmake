# Navigation: the settings table's getters against a hash map and its
# write-through save against a direct write, fsync and rename.
if(TARGET Navigation)
  corvane_bench(CControlCenter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CControlCenter_bench.cpp
                DEPS Navigation PlatformTesting)
endif()

# The waypoint store against the sqlite3 C API with the same SQL and
# bindings on one "User.data" of 10,000 waypoints.  The offset library is
# loaded by name when points are placed, as in the program.
if(TARGET Navigation)
  find_package(SQLite3)
  if(SQLite3_FOUND)
    corvane_bench(CWptPersistence_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CWptPersistence_bench.cpp
                  DEPS Navigation PlatformTesting SQLite::SQLite3)
    if(TARGET CWptPersistence_bench AND TARGET Encrypt)
      add_dependencies(CWptPersistence_bench Encrypt)
    endif()
  endif()
endif()
