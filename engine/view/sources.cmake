# Map view and rendering: the engine's text renderer over the font library
# and the table trigonometry.  Public headers in engine/include/sde/, tests
# in engine/view/tests/.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CSdeFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableTrig.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSdeFont_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TableTrig_test.cpp)

# The font library is part of the engine's interface: sde::tagUIDRAW comes
# from its header.
list(APPEND VALDRIN_LIBS ftfont)

# Areas of the map view, each in its own folder with its tests.
foreach(area clip transform state mapview grid scalebar primitives icons basemap labels cursor frame features render labels2 datalayers terrain route guide picture extlayers)
  include(${CMAKE_CURRENT_LIST_DIR}/${area}/${area}.cmake)
endforeach()
