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

# The waypoint manager (filter, distance order, paged window, GPX export)
# against the sqlite3 C API on the same 10,000-waypoint "User.data".
if(TARGET Navigation)
  find_package(SQLite3)
  if(SQLite3_FOUND)
    corvane_bench(CWptMgr_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CWptMgr_bench.cpp
                  DEPS Navigation PlatformTesting SQLite::SQLite3)
    if(TARGET CWptMgr_bench)
      target_include_directories(CWptMgr_bench PRIVATE ${PROJECT_SOURCE_DIR}/navigation)
      if(TARGET Encrypt)
        add_dependencies(CWptMgr_bench Encrypt)
      endif()
    endif()
  endif()
endif()

# The user layers: a live-track fix with 10,000 live points beside a plain
# vector append, and a browse-view frame of the demo set with waypoints,
# routes, tracks and the live track beside the same frame without them.
if(TARGET Navigation)
  corvane_bench(CUserDataProxy_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CUserDataProxy_bench.cpp
                DEPS Navigation Trailkeep Platform)
endif()

# The start-up's recovery of a damaged "User.data" on the worst files of up
# to 64 MiB: peak memory and time of each in a child process.
if(TARGET Navigation)
  find_package(SQLite3)
  if(SQLite3_FOUND)
    corvane_bench(UserDataRecovery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/UserDataRecovery_bench.cpp
                  DEPS Navigation PlatformTesting SQLite::SQLite3)
    if(TARGET UserDataRecovery_bench)
      target_include_directories(UserDataRecovery_bench PRIVATE ${PROJECT_SOURCE_DIR}/navigation)
    endif()
  endif()
endif()
