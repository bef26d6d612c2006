# Area measurement: saving a record of 50,000 points through the store
# against the same statements and bindings through the sqlite3 C API on the
# same file, and collecting 50,000 points into a polygon against a bare loop
# of the same cross products and great-circle sums.
if(TARGET CorvaneMapNav)
  find_package(SQLite3)
  if(SQLite3_FOUND)
    corvane_bench(CAreaDB_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CAreaDB_bench.cpp
                  DEPS CorvaneMapNav PlatformTesting SQLite::SQLite3)
  endif()
  corvane_bench(CAreaPolygon_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CAreaPolygon_bench.cpp
                DEPS CorvaneMapNav PlatformTesting)
endif()

# The GNSS status page's sky plot: the course-up paint (the background
# turned and blended) beside the north-up paint in the same run.
if(TARGET CorvaneMapNav)
  corvane_bench(GnssSkyPlot_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GnssSkyPlot_bench.cpp
                DEPS CorvaneMapNav PlatformTesting)
  if(TARGET GnssSkyPlot_bench)
    target_compile_definitions(GnssSkyPlot_bench PRIVATE CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  endif()
endif()

# The navigation map page: one application tick (cells, draw at the new
# fix, band copy, paint) against the navigation view's draw alone.
if(TARGET CorvaneMapNav)
  corvane_bench(CNaviMapWnd_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CNaviMapWnd_bench.cpp
                DEPS CorvaneMapNav Platform)
endif()

# The map browse page: one cursor step (key, cursor press, draw, paint,
# blit) against the browse view's draw plus one screen-sized block copy.
if(TARGET CorvaneMapNav)
  corvane_bench(CMapBrowseWnd_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CMapBrowseWnd_bench.cpp
                DEPS CorvaneMapNav Platform)
endif()

# The map band above the data cells: the 24-bit band copy against a plain
# 565 block copy of the same rectangle.
if(TARGET CorvaneMapNav)
  corvane_bench(CMapDataStrip_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CMapDataStrip_bench.cpp
                DEPS CorvaneMapNav PlatformTesting)
endif()

# The area collection screen: one accepted fix (filter, offer, fit, draw of
# the area map) against the area view's draw of the same buffer alone.
if(TARGET CorvaneMapNav)
  corvane_bench(CAreaCollectWnd_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CAreaCollectWnd_bench.cpp
                DEPS CorvaneMapNav Platform)
endif()
