# Map view, transform: map points to view pixels and back (current and draw
# sets), and the perspective mapping with its 16.16 integer mirror.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMapViewDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapViewTransform.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapViewDrawer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapViewTransform_test.cpp)
