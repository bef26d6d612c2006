# Map view, cursor: what lies under the cursor (user layers and the base
# map's blocks) and display layer 8, the user map layers of every view.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CCursorSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDspUserMapLayer.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CCursorSelection_test.cpp)
