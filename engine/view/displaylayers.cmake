# Map view: the view-layer registry (engine tool 6) that loads the display
# layers for every view.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CDspLayerMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDspLayerMng_test.cpp)
