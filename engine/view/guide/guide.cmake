# Map view, guide: the coordinate grid, the guide line to the centre point
# with its distance label, and the cursor tip.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GuideOverlays.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/GuideOverlays_test.cpp)
