# Serial area: serial ports over host terminal devices (termios).
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/serial/SerialPort.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/serial/Serial.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/serial/NmeaReplay.cpp)
list(APPEND PLATFORM_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Serial_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/NmeaReplay_test.cpp)
