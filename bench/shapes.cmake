# Shape-data layers and grid tiles: the buildings .mbk loaded through the
# loader against shapelib reading the same shapefile; ETC1 decoding against
# android-libetc1, and PVRTC decoding.
if(TARGET Valdrin)
  corvane_bench(CMShpDataMng_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CMShpDataMng_bench.cpp
    DEPS Valdrin Platform PlatformTesting)
  if(TARGET CMShpDataMng_bench)
    target_compile_definitions(CMShpDataMng_bench PRIVATE CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    add_dependencies(CMShpDataMng_bench mapmaker)
  endif()
  find_library(CORVANE_LIBETC1 ETC1 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
  if(CORVANE_LIBETC1)
    corvane_bench(TextureCodec_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextureCodec_bench.cpp
      DEPS Valdrin ${CORVANE_LIBETC1})
    if(TARGET TextureCodec_bench)
      # The decoders are private to the engine: the benchmark compiles them in.
      target_sources(TextureCodec_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine/mapdata/grid/TextureCodec.cpp)
      target_include_directories(TextureCodec_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    endif()
  endif()
endif()
