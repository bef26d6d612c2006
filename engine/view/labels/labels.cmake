# Map view, labels: the frame's point and line labels, their placement
# without overlaps and their drawing through the text renderer.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Labels.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/Labels_test.cpp)
