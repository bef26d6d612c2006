# Application control: folders, the settings table, device drivers, trip
# statistics, icon groups, the geodesic helpers, the module hub and the
# additional maps.
list(APPEND NAVIGATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CSysPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CConfigStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CControlCenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CControlCenterSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeZoneTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDeviceControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GisCalc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CIconManage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CStatData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAdditionMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMainGroup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NaviTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CControlCenterSystem.cpp)
list(APPEND NAVIGATION_LIBS Trailkeep)

list(APPEND NAVIGATION_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSysPaths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CDeviceControl_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CControlCenter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/GisCalc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CIconManage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CStatData_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CMainGroup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CControlCenterSystem_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/NaviTexts_test.cpp)
