# Engine track store: one-fix batches into a 9,000-point recording track and
# the simplification of 10,000 points, beside the track recording library
# on the same points.
if(TARGET Valdrin AND TARGET Trailkeep)
  corvane_bench(CSTrackEx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSTrackEx_bench.cpp DEPS Valdrin Trailkeep PlatformTesting)
  if(TARGET CSTrackEx_bench)
    target_include_directories(CSTrackEx_bench PRIVATE ${CMAKE_SOURCE_DIR}/tracks/tests ${CMAKE_SOURCE_DIR}/tracks)
  endif()
endif()

# The GPX converter on a 50,000-point track through tools/trkgpx, one
# process per conversion, beside gpsbabel converting the same GPX.
if(TARGET Valdrin)
  corvane_bench(CGpxConvert_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CGpxConvert_bench.cpp DEPS Valdrin PlatformTesting)
  if(TARGET CGpxConvert_bench AND TARGET trkgpx)
    add_dependencies(CGpxConvert_bench trkgpx)
  endif()
endif()

# Follow-track navigation: one update per fix on a 10,000-point track,
# beside one plain nearest-segment pass over the same points.
if(TARGET Valdrin)
  corvane_bench(CSTrackNavi_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSTrackNavi_bench.cpp DEPS Valdrin PlatformTesting)
endif()

# The GPX import of a 60 MB UTF-8 file and the refusal of a 64 MiB UTF-16
# one, each beside the track reader on the same file: peaks and their ratio.
if(TARGET Valdrin AND TARGET Trailkeep)
  corvane_bench(GpxImport_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpxImport_bench.cpp
    DEPS Valdrin Trailkeep PlatformTesting)
endif()
