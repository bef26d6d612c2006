# Map view, base map: the display blocks of data.a11/a10/a8/a6 and data.p4
# (their in-memory records, the scratch buffer and the block loader) and
# their drawing (the block drawer, the direction marker).

list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CBaseMapDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDirArrowIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDspBlockLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMScratchBuf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DspBlockData.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CBaseMapDrawer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDirArrowIcon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDspBlockLoader_test.cpp)

# AGG's rasterisers shift negative cell covers left by design (well defined
# on every compiler we use, and in C++20); keep the rest of the sanitizer.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/CBaseMapDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDirArrowIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CBaseMapDrawer_test.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")
