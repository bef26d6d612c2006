# Display styles: loading the compiled style file against a bare RapidXml
# parse of it; the draw-list choice of display map 0 against a vector filter.
if(TARGET Valdrin AND TARGET mapmaker_test_mapcfg)
  corvane_bench(StyleFile_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/StyleFile_bench.cpp DEPS Valdrin Platform PlatformTesting)
  if(TARGET StyleFile_bench)
    add_dependencies(StyleFile_bench mapmaker_test_mapcfg)
    target_compile_definitions(StyleFile_bench PRIVATE MAPMAKER_TEST_MAPCFG="${MAPMAKER_TEST_MAPCFG}")
  endif()
endif()
