# Address and crossing search: the screen that narrows area, city, street
# and house number (or second street) level by level.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CAddrSearchWnd.cpp)
list(APPEND MAPNAV_LIBS CorvaneUserScreens Navigation Reskeeper Paneworks)

# The screen in the running program on the compiled Liechtenstein set, its
# rows against the Python oracle over the compiler's dump.
if(TARGET search_index_li)
  corvane_test(CorvaneAddrSearch_keys_tests PER_CASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AddrSearchKeys_test.cpp
    DEPS Platform)
  target_include_directories(CorvaneAddrSearch_keys_tests PRIVATE ${CMAKE_SOURCE_DIR}/program/tests)
  add_dependencies(CorvaneAddrSearch_keys_tests Corvane Respack search_index_li)
  target_compile_definitions(CorvaneAddrSearch_keys_tests PRIVATE
    CORVANE_TEST_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li")
endif()

list(APPEND MAPNAV_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CAddrSearchWnd_test.cpp)
