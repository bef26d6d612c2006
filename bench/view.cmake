# Map view: map-to-view conversion (flat, turned, perspective 16.16) against
# the same arithmetic inline, and the clippers against the tests' reference
# clipper.
if(TARGET Valdrin)
  corvane_bench(ViewClip_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewClip_bench.cpp DEPS Valdrin)
  if(TARGET ViewClip_bench)
    target_include_directories(ViewClip_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
  endif()
endif()

# Line primitives of the drawer beside plain AGG renderings of the same points.
if(TARGET Valdrin)
  corvane_bench(Primitives_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Primitives_bench.cpp DEPS Valdrin)
endif()

# One frame's point and line labels placed and drawn by the view's drawer,
# with the share of the frame spent in overlap tests.
if(TARGET Valdrin)
  corvane_bench(Labels_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Labels_bench.cpp DEPS Valdrin Platform PlatformTesting)
  if(TARGET Labels_bench)
    target_compile_definitions(Labels_bench PRIVATE FONTS_UI_FONT="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
  endif()
endif()

# A frame of user polylines and polygons with holes through the geometry
# renderer beside plain AGG calls on the same projected points.
if(TARGET Valdrin)
  corvane_bench(CMGeoRender_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CMGeoRender_bench.cpp DEPS Valdrin)
  if(TARGET CMGeoRender_bench)
    target_include_directories(CMGeoRender_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
  endif()
endif()

# One map frame of a synthetic base map: full redraw beside the reuse frame
# (cached picture, labels and overlays).
if(TARGET Valdrin)
  corvane_bench(MapFrame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapFrame_bench.cpp DEPS Valdrin Platform PlatformTesting)
  if(TARGET MapFrame_bench)
    target_include_directories(MapFrame_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    target_compile_definitions(MapFrame_bench PRIVATE FONTS_UI_FONT="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
  endif()
endif()

# The route layer of one frame (a 2,000-point route with its inner line and
# direction arrows) beside plain AGG calls on the same projected points.
if(TARGET Valdrin)
  corvane_bench(RouteOverlay_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RouteOverlay_bench.cpp DEPS Valdrin)
  if(TARGET RouteOverlay_bench)
    target_include_directories(RouteOverlay_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
  endif()
endif()

# Labels of data and user layers through the label manager beside the
# view's simple label lists on the same labels.
if(TARGET Valdrin)
  corvane_bench(LabelMng_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelMng_bench.cpp DEPS Valdrin Platform PlatformTesting)
  if(TARGET LabelMng_bench)
    target_include_directories(LabelMng_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    target_compile_definitions(LabelMng_bench PRIVATE FONTS_UI_FONT="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
  endif()
endif()

# Frames of the demo data set over Vaduz: the block drawer beside plain AGG
# on the same decoded geometry, cold and warm full frames, the pan picture,
# the reuse frame and the block pool after panning across the country.
if(TARGET Valdrin)
  corvane_bench(CBaseMapDrawer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CBaseMapDrawer_bench.cpp DEPS Valdrin Platform)
  if(TARGET CBaseMapDrawer_bench)
    target_include_directories(CBaseMapDrawer_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    # AGG's renderers shift negative values left by design.
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/CBaseMapDrawer_bench.cpp
                                PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")
  endif()
endif()

# The terrain layer over the Jacksboro DEM: relief frames (flat and turned)
# and contour frames with labels beside plain AGG calls on the same tiles,
# label recomputation per pan, and the tile cache's size across the DEM.
if(TARGET Valdrin AND TARGET mapmaker)
  corvane_bench(Terrain_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Terrain_bench.cpp DEPS Valdrin Platform PlatformTesting)
  if(TARGET Terrain_bench)
    target_include_directories(Terrain_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
    add_dependencies(Terrain_bench mapmaker)
  endif()
endif()
if(TARGET Terrain_bench)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Terrain_bench.cpp
    PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Sanitize,Fuzz>:-fno-sanitize=shift-base>")
endif()
