# Drivers area: the device's own stream drivers (backlight and buzzer,
# compass, barometer, G-sensor, battery gauge, keyboard), simulated by state files under the
# device root, with DeviceIoControl and the extended power status.
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/drivers/DeviceDrivers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/drivers/SensorDrivers.cpp)
list(APPEND PLATFORM_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/DeviceDrivers_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/SensorDrivers_test.cpp)
