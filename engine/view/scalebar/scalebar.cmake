# Map view, scale bar: the 3-byte pixel canvas of its lines and the bar
# with its distance text.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CRgb24Canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CScaleBar.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRgb24Canvas_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CScaleBar_test.cpp)
