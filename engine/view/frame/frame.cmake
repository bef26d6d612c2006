# Map view, frame: the frame pipeline (full frame with the layer list,
# labels and overlays; quick frame; pan previews), the built-in frame of
# every view.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMapFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameParts.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMapFrame_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/FrameGolden_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/FrameParts_test.cpp)
