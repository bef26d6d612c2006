# Engine strings: the reference-counted string and the owned string fields of
# features.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MSetString.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMString_test.cpp)
