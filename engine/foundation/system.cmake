# Map engine foundation, second part: geometry and geodesics, the offset
# datum, files, ini reader, folders and images, threads and locks, the
# draw-request dispatcher and the engine controller with its tools.
#
# The offset-datum shift is the transform core of the position-offset
# library, compiled in here (never linked) and kept out of the engine's
# exported symbols.
set(VALDRIN_OFFSET_CORE ${CMAKE_SOURCE_DIR}/offset/OffsetTransform.cpp)
set_source_files_properties(${VALDRIN_OFFSET_CORE} PROPERTIES COMPILE_OPTIONS "-fvisibility=hidden")

list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GeoBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeoLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Geodesic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffsetDatum.cpp
  ${VALDRIN_OFFSET_CORE}
  ${CMAKE_CURRENT_LIST_DIR}/EnginePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CVlFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMIniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MFileSys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/COSMutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/COSThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMutexBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CThreadBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAutoViewStaticMutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDrawDispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CIniCfg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSDEControler.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/GeoBase_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/GeoLine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/Geodesic_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/OffsetDatum_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CVlFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMIniFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/MFileSys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMImage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/COSMutex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMutexBridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/COSThread_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CThreadBridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDrawDispatcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CIniCfg_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSDEControler_test.cpp)

# The offset test loads the position-offset library by name from the build's
# program folder, so it must be built with the tests.
cmake_language(DEFER CALL add_dependencies Valdrin_tests Encrypt)

# The image test makes its JPEG input with stb_image_write, whose encoder
# shifts negative values; that outside code is not ours to sanitise.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/CMImage_test.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
