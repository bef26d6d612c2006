# Saved-track area of Trailkeep: GPX 1.0 track files, the track folder
# listing, saved-track proxies and the track manager.
list(APPEND TRAILKEEP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CGpxFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackGpx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackFileList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTrackMan.cpp)

list(APPEND TRAILKEEP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGpxFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTrackGpx_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTrackProxy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CTrackMan_test.cpp)

list(APPEND TRAILKEEP_LIBS Tabulon)
# The manager's tests fill a day-track database through Tabulon; the test
# program is defined after this file is read.
cmake_language(DEFER CALL target_link_libraries Trailkeep_tests PRIVATE Tabulon)
