# Map view, pictures: a 24-bit picture scaled into a rectangle with
# bilinear filtering (the picture loader's junction pictures), over AGG.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PictureResample.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/PictureResample_test.cpp)

# AGG's rasteriser shifts negative cell covers left by design (well defined
# on every compiler we use, and in C++20); keep the rest of the sanitizer.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/PictureResample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/PictureResample_test.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")
