# Map data: the style file mapcfg.dat with the scale table, the display
# maps (display layers, style entries, styles, loader and drawer bases) and
# the map setting that sets them up.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CDspLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_MapSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGIS_LoadForViewConfig.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDspLayer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGIS_LoadForViewConfig_test.cpp)
