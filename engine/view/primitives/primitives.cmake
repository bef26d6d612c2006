# Map view, primitives: anti-aliased lines, dashed lines and filled areas
# of the drawer, over AGG.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Primitives.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/Primitives_test.cpp)

# AGG's rasteriser shifts negative cell covers left by design (well defined
# on every compiler we use, and in C++20); keep the rest of the sanitizer.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Primitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/Primitives_test.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")
