# Map view, scale bar and compass: the 3-byte pixel canvas of the bar's
# lines, the bar with its distance text, and the compass rose.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CRgb24Canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CScaleBar.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRgb24Canvas_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/Compass_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CScaleBar_test.cpp)

# AGG's rasteriser shifts negative cell covers left by design.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Compass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/Compass_test.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")
