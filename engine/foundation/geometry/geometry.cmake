# Geometry: map coordinates, rectangles, lines and polygons, geodesics, ring
# areas on the sphere, the offset datum and the spatial-reference wrappers
# over Geoshift.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GeoBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeoLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Geodesic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RingArea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffsetDatum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MSpatialReference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMGeoshift.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/GeoBase_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/GeoLine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/Geodesic_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/OffsetDatum_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMGeoshift_test.cpp)

# The offset-datum shift is the transform core of the position-offset
# library, compiled in here (never linked) and kept out of the engine's
# exported symbols.
set(VALDRIN_OFFSET_CORE ${CMAKE_SOURCE_DIR}/offset/OffsetTransform.cpp)
set_source_files_properties(${VALDRIN_OFFSET_CORE} PROPERTIES COMPILE_OPTIONS "-fvisibility=hidden")
list(APPEND VALDRIN_SOURCES ${VALDRIN_OFFSET_CORE})
list(APPEND VALDRIN_PRIVATE_LIBS Geoshift)

# Nearly antipodal distances where Vincenty's iteration does not converge
# are taken from GeographicLib (Debian's libgeographiclib-dev).
find_library(GEOGRAPHICLIB_LIBRARY GeographicLib REQUIRED)
list(APPEND VALDRIN_PRIVATE_LIBS ${GEOGRAPHICLIB_LIBRARY})

# The offset test loads the position-offset library by name from the build's
# program folder, so it must be built with the tests.
cmake_language(DEFER CALL add_dependencies Valdrin_tests Encrypt)
