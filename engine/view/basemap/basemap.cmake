# Map view, base map: the display blocks of data.a11/a10/a8/a6 and data.p4
# (their in-memory records, the scratch buffer and the block loader).

list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CDspBlockLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMScratchBuf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DspBlockData.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDspBlockLoader_test.cpp)

