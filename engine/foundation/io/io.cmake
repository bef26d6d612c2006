# Files: engine files and the file wrapper, the ini reader, folder functions,
# images and the engine's path helpers.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EnginePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CVlFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMIniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MFileSys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMImage.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CVlFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMIniFile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/MFileSys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMImage_test.cpp)

# The image test makes its JPEG input with stb_image_write, whose encoder
# shifts negative values; that outside code is not ours to sanitise.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/CMImage_test.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
