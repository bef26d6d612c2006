# User data: attribute fields, user points, point lines and saved routes,
# the user database "User.data" and its waypoint, route and alarm stores.
list(APPEND NAVIGATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TFields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGeoPt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWayPt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGeoLine.cpp)

list(APPEND NAVIGATION_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/TFields_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CWayPt_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGeoLine_test.cpp)

# The tables of "User.data", one text for the library and the fixture tool.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/schema.sql)
file(READ ${CMAKE_CURRENT_LIST_DIR}/schema.sql USERDATA_SCHEMA)
configure_file(${CMAKE_CURRENT_LIST_DIR}/UserDataSchema.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/userdata/UserDataSchema.cpp
               @ONLY)

list(APPEND NAVIGATION_SOURCES
  ${CMAKE_CURRENT_BINARY_DIR}/userdata/UserDataSchema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGisDataDB.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DbPageReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CUserDataSalvage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWptPersistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRoutePersistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAlarmPersistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWptMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRouteMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserGpx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CUserPointData.cpp)
list(APPEND NAVIGATION_LIBS Tabulon)
list(APPEND NAVIGATION_TEST_LIBS Tabulon)

list(APPEND NAVIGATION_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CGisDataDB_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DbPageReader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CUserDataSalvage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CWptPersistence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRoutePersistence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CAlarmPersistence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/UserDataCrash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CWptMgr_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CRouteMgr_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/UserGpx_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CUserPointData_test.cpp)
