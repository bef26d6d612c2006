# Track library: appending points with statistics, simplifying a long track;
# the live-track log against a plain append + fdatasync; reading a track
# file at the reader's size limit (peak memory against a whole-tree parse).
if(TARGET Trailkeep)
  corvane_bench(CTrack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CTrack_bench.cpp DEPS Trailkeep)
  if(TARGET CTrack_bench)
    target_include_directories(CTrack_bench PRIVATE ${CMAKE_SOURCE_DIR}/tracks/tests)
  endif()
  corvane_bench(CTrackEx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CTrackEx_bench.cpp DEPS Trailkeep PlatformTesting)
  if(TARGET CTrackEx_bench)
    target_include_directories(CTrackEx_bench PRIVATE ${CMAKE_SOURCE_DIR}/tracks/tests)
    # The fsync and fdatasync wrappers must be seen by the platform library.
    set_target_properties(CTrackEx_bench PROPERTIES ENABLE_EXPORTS ON)
  endif()
  corvane_bench(CGpxFile_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CGpxFile_bench.cpp DEPS Trailkeep PlatformTesting)
  # Reversing, thinning and deleting points of a track of many segments,
  # each against the old quadratic way kept in the file.
  corvane_bench(TrackEdits_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackEdits_bench.cpp DEPS Trailkeep PlatformTesting)
endif()
