# Map data: grid tiles — the grid data manager and import (raw, PVRTC and
# ETC1 tiles of grid files as data layers) and the texture decoders.
# Sources and tests in grid/.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/grid/TextureCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid/CMGridMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/grid/tests/TextureCodec_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid/tests/CMGridMng_test.cpp)
