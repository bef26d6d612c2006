# Map view, clipping: the polyline and polygon clippers over AGG's block
# vectors, the fixed-point angle helpers and the scratch array.
pkg_check_modules(VALDRIN_AGG REQUIRED IMPORTED_TARGET libagg)

list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CMTempBuf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewClip.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/ViewClip_test.cpp)

# The clippers' list type (agg::pod_bvector) is part of the engine's interface.
list(APPEND VALDRIN_LIBS PkgConfig::VALDRIN_AGG)
