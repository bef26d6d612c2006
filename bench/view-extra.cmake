# Map view, pictures: a junction picture scaled into the whole screen by the
# resampler beside the same AGG pipeline called directly.
if(TARGET Valdrin)
  corvane_bench(PictureResample_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureResample_bench.cpp DEPS Valdrin)
endif()

# Display map 4 per frame at the widest scale (load and draw of a synthetic
# overview file) beside its load alone (the node table read again).
if(TARGET Valdrin)
  corvane_bench(ExtLayer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExtLayer_bench.cpp DEPS Valdrin Platform PlatformTesting)
  if(TARGET ExtLayer_bench)
    target_include_directories(ExtLayer_bench PRIVATE ${CMAKE_SOURCE_DIR}/engine)
  endif()
endif()
