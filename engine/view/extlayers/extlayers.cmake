# Map view, extra display layers: display map 4 (data.a4, the overview of
# areas, lines and place names) with its drawer, and display maps 5 and 6
# (rich points of automap.rpi, the sea map), read but not drawn.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CDspExtDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDspExtLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtLayerData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtraLayers.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/ExtLayerLoaders_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDspExtDrawer_test.cpp)

# AGG's rasteriser shifts negative cell covers left by design (well defined
# on every compiler we use, and in C++20); keep the rest of the sanitizer.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/CDspExtDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDspExtDrawer_test.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")

# The li-a4 variant of the compiled set read back (the round-trip program,
# which runs the compiler).
if(TARGET MapDataRoundTrip_tests)
  target_sources(MapDataRoundTrip_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/OverviewRoundTrip_test.cpp)
endif()
