# Engine track store: the ".trk" file store, the track classes built on it,
# the track manager and the GPX converter.  Public headers in engine/include/sde/, tests in
# engine/trackstore/tests/ (fixtures in tests/data/).  tools/trkcheck reads
# and writes the same files independently; the tests use it when Python 3
# is found.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGpxConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrackText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VL_TrackApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackNavi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackDisplay.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackBase_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackEx_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TrackText_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrack_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackManager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGpxConvert_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/VL_TrackApi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackNavi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackNaviFollow_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackDisplay_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackExDrive_test.cpp)
# The real-drive test parses its NMEA log with the receiver library.
list(APPEND VALDRIN_TEST_LIBS Fixwell)
list(APPEND VALDRIN_TEST_INCLUDES ${CMAKE_SOURCE_DIR}/gnss)
# The import's memory test runs its work in a child as the benchmarks do.
list(APPEND VALDRIN_TEST_INCLUDES ${CMAKE_SOURCE_DIR}/bench)
