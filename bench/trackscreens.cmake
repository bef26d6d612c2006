# The track screens: the slices screen's fill of a full live log beside
# fetching the slices alone, and a track's GPX export beside gpsbabel
# converting the written file.
if(TARGET CorvaneUserScreens)
  corvane_bench(TrackScreens_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackScreens_bench.cpp
                DEPS CorvaneUserScreens PlatformTesting)
endif()
