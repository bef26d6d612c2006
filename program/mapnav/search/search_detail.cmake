# Search screens II: the result detail screen and the class search with
# the recent searches.
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SearchAsk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSearchDetailWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CClassSearchWnd.cpp)
list(APPEND MAPNAV_LIBS Reskeeper Paneworks Commonry CorvaneUserScreens)

# Both screens under the window manager of the outdoor screens' tests: a
# stand-in result, the history list in a scratch device root and, for the
# class lists, the compiled Liechtenstein set.
if(TARGET search_index_li)
  corvane_test(CorvaneSearchDetail_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CSearchDetailWnd_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/CClassSearchWnd_test.cpp
    DEPS CorvaneMapNav CorvaneOutdoorScreens CorvaneUserScreens)
  target_include_directories(CorvaneSearchDetail_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/program/outdoor/screens/tests ${CMAKE_SOURCE_DIR}/program/outdoor/tests
    ${CMAKE_SOURCE_DIR}/program/settings/tests ${CMAKE_SOURCE_DIR}/program/shell/tests
    ${CMAKE_SOURCE_DIR}/program/mapnav/map/tests)
  add_dependencies(CorvaneSearchDetail_tests search_index_li mapmaker Respack)
  target_compile_definitions(CorvaneSearchDetail_tests PRIVATE
    CORVANE_TEST_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li")
endif()

# The two screens in the running program (runs the built program, the
# compiler and the device-tree script).
corvane_test(CorvaneSearchDetail_keys_tests PER_CASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SearchDetailKeys_test.cpp
  DEPS Platform)
add_dependencies(CorvaneSearchDetail_keys_tests Corvane mapmaker Respack)

# The class search in the running program on the compiled Liechtenstein
# set, its lists against the Python oracle over the compiler's dump.
if(TARGET search_index_li)
  corvane_test(CorvaneClassSearch_keys_tests PER_CASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ClassSearchKeys_test.cpp
    DEPS CorvaneMapNav nlohmann_json::nlohmann_json)
  target_include_directories(CorvaneClassSearch_keys_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  add_dependencies(CorvaneClassSearch_keys_tests Corvane Respack search_index_li)
  target_compile_definitions(CorvaneClassSearch_keys_tests PRIVATE
    CORVANE_TEST_SEARCH_LI="${CMAKE_BINARY_DIR}/testdata/search-index-li")
endif()
