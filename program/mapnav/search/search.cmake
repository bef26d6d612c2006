# Search screens: the rows of every result list, the result list screen,
# the search menu, the POI search and the quick-spell screen.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SearchRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchDetail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSearchResultWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSearchMenuWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPoiSearchWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQuickSpellWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchScreens.cpp)
list(APPEND MAPNAV_LIBS Reskeeper Paneworks Commonry)

# The rows and the result list screen: a test result class, the history
# goldens, GeographicLib's sphere, and a real page of the compiled
# Liechtenstein set.
if(TARGET search_index_li)
  find_library(GEOGRAPHICLIB_LIBRARY GeographicLib REQUIRED)
  corvane_test(CorvaneSearch_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SearchRows_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/SearchScreens_test.cpp
    DEPS CorvaneMapNav ${GEOGRAPHICLIB_LIBRARY})
  target_include_directories(CorvaneSearch_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  add_dependencies(CorvaneSearch_tests search_index_li)
  target_compile_definitions(CorvaneSearch_tests PRIVATE
    CORVANE_TEST_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li")
endif()

# The screens in the running program on the demo device (runs the built
# program, the compiler and the device-tree script).  The program loads the
# position offset by name: the Chinese set's script searches around the
# offset position, so the library must be there.
find_package(nlohmann_json 3 REQUIRED)
corvane_test(CorvaneSearch_keys_tests PER_CASE FIXTURES dump.li set.zh-fixture dump.zh-fixture
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SearchKeys_test.cpp
  DEPS CorvaneMapNav nlohmann_json::nlohmann_json)
target_include_directories(CorvaneSearch_keys_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(CorvaneSearch_keys_tests Corvane mapmaker Respack Encrypt)
