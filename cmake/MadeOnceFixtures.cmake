# The shared test outputs (platform/testing/MadeOnce.h), each made by a ctest
# test of its own before the tests that read it: corvane_test(... FIXTURES
# set.li dump.li ...) names them.  So no test's time includes a compile made
# for others, and no two processes wait on one lock for the same set.  A test
# program run by hand still makes what it misses itself (the same entry).
#
# TIMEOUT guards the compile alone: under the sanitizers a set or dump of the
# extract takes 12-26 s of a quiet core, the li-scale set with its dump 75 s;
# 900 s leaves room for a machine three times slower with its core shared.
set(_extract "${CORVANE_DATA_DIR}/osm/liechtenstein-2013-08-03.osm.pbf")

# corvane_made_once(<fixture> <set|dump|cfgimages|device> [ARGS "<mapmaker arguments>"] [FOLDER name]
#                   [AFTER fixture]): AFTER names the set whose compile writes this dump.
function(corvane_made_once fixture kind)
  cmake_parse_arguments(A "" "ARGS;FOLDER;AFTER" "" ${ARGN})
  set(command $<TARGET_FILE:made_once> ${kind})
  if(NOT kind STREQUAL "cfgimages" AND NOT kind STREQUAL "device")
    list(APPEND command "${A_ARGS}")
  endif()
  if(A_FOLDER)
    list(APPEND command ${A_FOLDER})
  endif()
  add_test(NAME made_once.${fixture} COMMAND ${command})
  # A compile is one busy core (./test gives such tests a core's share).
  set_tests_properties(made_once.${fixture} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 900 LABELS made_once)
  if(A_AFTER)
    set_tests_properties(made_once.${fixture} PROPERTIES FIXTURES_REQUIRED ${A_AFTER})
  endif()
  corvane_heavy_tests(made_once.${fixture})
endfunction()

# The extract's sets and the synthetic ones are compiled with their plain
# dumps (MadeOnce.h, DumpCarrier): dump.<profile> finds its set's compile made.
foreach(profile li li-basemap li-scale li-a4)
  corvane_made_once(set.${profile} set ARGS "--profile ${profile} --input ${_extract}")
  corvane_made_once(dump.${profile} dump ARGS "--profile ${profile} --input ${_extract}" AFTER set.${profile})
endforeach()
foreach(profile li li-basemap)
  corvane_made_once(dump.${profile}.graph dump ARGS "--profile ${profile} --graph --input ${_extract}")
  corvane_made_once(dump.${profile}.search dump ARGS "--search --profile ${profile} --input ${_extract}")
endforeach()
corvane_made_once(dump.li.graph-geometry dump ARGS "--profile li --graph --geometry --input ${_extract}")
corvane_made_once(set.v23 set ARGS "--profile v23" FOLDER v23-synthetic)
corvane_made_once(dump.v23 dump ARGS "--profile v23" AFTER set.v23)
corvane_made_once(dump.v23.search dump ARGS "--search --profile v23")
corvane_made_once(set.zh-fixture set ARGS "--profile zh-fixture" FOLDER zh-fixture-synthetic)
corvane_made_once(dump.zh-fixture dump ARGS "--profile zh-fixture" AFTER set.zh-fixture)
set(_names "--profile li --input ${CMAKE_SOURCE_DIR}/engine/search/engines/tests/data/names-fixture.json")
corvane_made_once(set.names-fixture set ARGS "${_names}" FOLDER names-fixture)
corvane_made_once(dump.names-fixture dump ARGS "${_names}")
corvane_made_once(cfgimages cfgimages)
# The demo device laid out from the two above (scripts/device-tree.sh).
corvane_made_once(device device)
set_tests_properties(made_once.device PROPERTIES FIXTURES_REQUIRED "set.li;cfgimages")
