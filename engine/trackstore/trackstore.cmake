# Engine track store: the ".trk" file store and the track classes built on
# it.  Public headers in engine/include/sde/, tests in
# engine/trackstore/tests/ (fixtures in tests/data/).  tools/trkcheck reads
# and writes the same files independently; the tests use it when Python 3
# is found.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSTrackEx.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackBase_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSTrackEx_test.cpp)
