# GNSS status: the satellite status page with its signal bars, sky plot
# and status line.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CGnssControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGnssStatusWnd.cpp)
list(APPEND MAPNAV_LIBS Fixwell Reskeeper Paneworks)

list(APPEND MAPNAV_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGnssStatusWnd_test.cpp)
# The page's tests draw with the program's own resource pack.
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL add_dependencies CorvaneMapNav_tests Respack)

# The page in the running program (runs the built program and the
# device-tree script).
corvane_test(CorvaneGnss_keys_tests PER_CASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GnssKeys_test.cpp DEPS Platform)
add_dependencies(CorvaneGnss_keys_tests Corvane Respack)
