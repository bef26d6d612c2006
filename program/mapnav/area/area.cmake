# Area measurement: the area polygon and its collection methods, the area
# record store in "User.data", the KML area files, the area map and the
# area screens (menu, collection, saved records).
list(APPEND MAPNAV_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CAreaPolygon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaDB.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaKml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaMapOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaCollectWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaMenuWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAreaRecordWnd.cpp)
list(APPEND MAPNAV_LIBS Tabulon Reskeeper Commonry Fixwell Paneworks Trailkeep)

list(APPEND MAPNAV_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CAreaPolygon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CAreaDB_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CAreaKml_test.cpp)
# The area map and the saved records' screen over the demo data set (the
# compiled Liechtenstein set and the configuration images, made once by
# fixtures of their own).
corvane_test(CorvaneAreaMap_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CAreaMapOverlay_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/CAreaRecordWnd_test.cpp
  DEPS CorvaneMapNav Tabulon FIXTURES set.li cfgimages)
add_dependencies(CorvaneAreaMap_tests Respack)

# The area screens in the running program (runs the built program, the map
# compiler, the device-tree script and tools/drivesim).
corvane_test(CorvaneArea_keys_tests PER_CASE SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AreaKeys_test.cpp DEPS Platform)
target_include_directories(CorvaneArea_keys_tests PRIVATE ${CMAKE_SOURCE_DIR}/program/tests)
add_dependencies(CorvaneArea_keys_tests Corvane mapmaker Respack)
