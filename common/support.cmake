# Support area of Commonry: observer pair, time conversions, file search,
# debug log, sun and moon times, sunrise search, position-offset binding.
list(APPEND COMMONRY_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/ISubject.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/IObserverMSub.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CTime64.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ffsco.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CDebug.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SunMoon.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TideForecast.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PositionOffset.cpp)
list(APPEND COMMONRY_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ISubject_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/IObserverMSub_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/CTime64_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ffsco_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/CDebug_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/SunMoon_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/TideForecast_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/PositionOffset_test.cpp)

# A stand-in "Encrypt" without the export, in a folder of its own, for the
# binding's tests; they also load the real library from the bin folder.
add_library(EncryptWithoutExport MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/EncryptWithoutExport.cpp)
set_target_properties(EncryptWithoutExport PROPERTIES
  OUTPUT_NAME Encrypt
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/without-export)
# The test program is defined after this file is read: add the dependencies then.
cmake_language(DEFER CALL add_dependencies Commonry_tests Encrypt EncryptWithoutExport)
# The binding's tests compare with the shared offset transform itself.
cmake_language(DEFER CALL target_sources Commonry_tests PRIVATE ${CMAKE_SOURCE_DIR}/offset/OffsetTransform.cpp)
cmake_language(DEFER CALL target_include_directories Commonry_tests PRIVATE ${CMAKE_SOURCE_DIR}/offset)
