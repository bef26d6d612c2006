# Recording area of Trailkeep: track point and track, settings and path
# helpers, recording strategies, the recording log and its slices,
# simplification.
list(APPEND TRAILKEEP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ITrack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackSimplify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPathHull.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLineSimplifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackMangSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrackHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ITrackSaveStragy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDistSaveStragy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTimeSaveStragy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDistTimeSaveStragy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackDebug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackEx.cpp)

list(APPEND TRAILKEEP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTrack_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTrackSimplify_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CLineSimplifier_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTrackMangSet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TrackHelpers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ITrackSaveStragy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTrackEx_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LiveLogDurability_test.cpp)
