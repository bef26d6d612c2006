# Geodesic distance: the engine's Vincenty inverse against GeographicLib's
# Geodesic::Inverse (Debian libgeographiclib-dev) on the same pairs.
if(TARGET Valdrin)
  find_library(GEOGRAPHICLIB_LIBRARY GeographicLib REQUIRED)
  corvane_bench(Geodesic_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Geodesic_bench.cpp
    DEPS Valdrin ${GEOGRAPHICLIB_LIBRARY})
endif()
