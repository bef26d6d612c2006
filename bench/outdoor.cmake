# Sensor services: one barometer sampling pass with its inserts beside the
# same insert through SQLite's C interface; a day's window from the
# history, cold and cached, beside a plain select.
if(TARGET CorvaneOutdoor)
  find_package(SQLite3)
  if(SQLite3_FOUND)
    corvane_bench(CBaroService_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CBaroService_bench.cpp
                  DEPS CorvaneOutdoor PlatformTesting SQLite::SQLite3)
    corvane_bench(Calendar_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Calendar_bench.cpp DEPS CorvaneOutdoor PlatformTesting SQLite::SQLite3)
  endif()
endif()

# The compass frame (turn and blend of the rose) beside pixman's bilinear
# transform; the barometer screen's full redraw.
if(TARGET CorvaneOutdoorScreens)
  pkg_check_modules(BENCH_PIXMAN_OUTDOOR IMPORTED_TARGET pixman-1)
  if(BENCH_PIXMAN_OUTDOOR_FOUND)
    corvane_bench(CompassFrame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompassFrame_bench.cpp
                  DEPS CorvaneOutdoorScreens PlatformTesting PkgConfig::BENCH_PIXMAN_OUTDOOR)
  endif()
endif()

# The dual coordinates screen's refresh (four conversions through the kept
# transformations and the rows' texts) beside proj_trans on four PJ made
# once and beside a transformation built for each conversion.
if(TARGET CorvaneOutdoorScreens)
  find_library(CORVANE_PROJ_LIB proj)
  if(CORVANE_PROJ_LIB)
    corvane_bench(DualCoord_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DualCoord_bench.cpp
                  DEPS CorvaneOutdoorScreens PlatformTesting ${CORVANE_PROJ_LIB})
  endif()
endif()
