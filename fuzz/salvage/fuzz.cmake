# The recovery of a damaged "User.data", against SQLite's own read of the
# same file.
find_package(SQLite3 REQUIRED)
corvane_fuzz(salvage DEPS Navigation Tabulon SQLite::SQLite3
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/userdata/corpus)
foreach(t salvage_fuzz_replay salvage_fuzz)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/navigation)
  endif()
endforeach()
