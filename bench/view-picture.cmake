# Map view, pictures: a junction picture scaled into the whole screen by the
# resampler beside the same AGG pipeline called directly.
if(TARGET Valdrin)
  corvane_bench(PictureResample_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureResample_bench.cpp DEPS Valdrin)
endif()
