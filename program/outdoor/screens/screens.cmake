# CorvaneOutdoorScreens: the tool menu and the sensor screens (compass,
# compass calibration and settings, barometer and its calibration) and the
# dual coordinates screen, over the services of CorvaneOutdoor and the
# settings screens' shared pieces.  Static, linked into the program and its tests.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(CorvaneOutdoorScreens STATIC
  ${_dir}/OutdoorScreenKit.cpp
  ${_dir}/CToolMenuWnd.cpp
  ${_dir}/CCompassWnd.cpp
  ${_dir}/CCompassCalibWnd.cpp
  ${_dir}/CCompassSetWnd.cpp
  ${_dir}/CBaroCalibWnd.cpp
  ${_dir}/CBarometerWnd.cpp
  ${_dir}/CTripComputerWnd.cpp
  ${_dir}/CSunMoonWnd.cpp
  ${_dir}/CCalcKeypad.cpp
  ${_dir}/CCalculatorWnd.cpp
  ${_dir}/CCalendarWnd.cpp
  ${_dir}/CTodayScheduleWnd.cpp
  ${_dir}/CScheduleEditWnd.cpp
  ${_dir}/CDualCoordWnd.cpp
  ${_dir}/OutdoorScreens.cpp)
target_compile_options(CorvaneOutdoorScreens PRIVATE ${CORVANE_WARNINGS})
target_include_directories(CorvaneOutdoorScreens PUBLIC ${_dir})
target_link_libraries(CorvaneOutdoorScreens PUBLIC CorvaneOutdoor CorvaneSettings CorvaneShell Navigation Paneworks
                      Reskeeper Platform)

corvane_test(CorvaneOutdoorScreens_tests
  SOURCES
    ${_dir}/tests/OutdoorScreens_test.cpp
    ${_dir}/tests/CCompassCalibWnd_test.cpp
    ${_dir}/tests/SensorScreens_test.cpp
    ${_dir}/tests/CBarometerWnd_test.cpp
    ${_dir}/tests/CCalculatorWnd_test.cpp
    ${_dir}/tests/CTripComputerWnd_test.cpp
    ${_dir}/tests/CSunMoonWnd_test.cpp
    ${_dir}/tests/CalendarScreens_test.cpp
    ${_dir}/tests/CDualCoordWnd_test.cpp
  DEPS CorvaneOutdoorScreens)
target_include_directories(CorvaneOutdoorScreens_tests PRIVATE ${_dir}/tests ${_dir}/../tests
  ${CMAKE_SOURCE_DIR}/program/settings/tests ${CMAKE_SOURCE_DIR}/program/shell/tests)
# The tool screens' tests read the real texts; the calendar grid's lunar
# texts are checked against the conversion tool.
target_compile_definitions(CorvaneOutdoorScreens_tests PRIVATE LUNARCLI="$<TARGET_FILE:lunarcli>")
add_dependencies(CorvaneOutdoorScreens_tests Respack lunarcli)

# The screens in the running program (runs the built program and the
# device-tree script); the zone table gives the clock the stored zone names.
corvane_test(CorvaneOutdoorScreens_keys_tests PER_CASE SOURCES ${_dir}/tests/OutdoorKeys_test.cpp DEPS Platform Navigation)
add_dependencies(CorvaneOutdoorScreens_keys_tests Corvane Respack)
