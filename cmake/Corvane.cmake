# Build helpers shared by every folder.

# A save's result left unread is an error: the saves whose failure only
# their caller can tell are [[nodiscard]] (docs/ARCHITECTURE.md).
set(CORVANE_WARNINGS -Wall -Wextra -Werror=unused-result)

# corvane_library(<name> SOURCES ... [PUBLIC_INCLUDE dir...] [DEPS ...] [PRIVATE_DEPS ...])
# A shared library of the system; warnings on; headers of PUBLIC_INCLUDE are its interface.
function(corvane_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  corvane_unity(${name})
  if(A_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# The precompiled header every test program reuses: built with the options of
# corvane_test below, which must stay the same for GCC to take it.
add_library(CorvaneTestPch OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
target_compile_options(CorvaneTestPch PRIVATE ${CORVANE_WARNINGS} -O0 $<$<CONFIG:Sanitize>:-fno-sanitize=undefined>)
# Compiled as the test programs' objects are (position-independent executables).
set_target_properties(CorvaneTestPch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(CorvaneTestPch PRIVATE -fPIE)
target_link_libraries(CorvaneTestPch PRIVATE GTest::gtest GTest::gmock)
target_precompile_headers(CorvaneTestPch PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<algorithm$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<atomic$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<chrono$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<cmath$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<cstring$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<filesystem$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<fstream$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<map$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<memory$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<random$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<set$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<sstream$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<string$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<thread$<ANGLE-R>>
  $<$<COMPILE_LANGUAGE:CXX>:<vector$<ANGLE-R>>)

# What a test needs when ctest runs it, set by a test include file evaluated then
# (after the one registering the program's tests, whose names it lists in
# <listvar>): FIXTURES_REQUIRED from a list of shared outputs
# (cmake/MadeOnceFixtures.cmake), and for HEAVY tests, which keep a core busy
# from start to end, PROCESSORS of $CORVANE_HEAVY_PROCESSORS (./test sets it so
# that with a heavy test on every core two of its jobs are still left for tests
# that wait on the clock), 1 when unset.
function(corvane_test_needs id listvar)
  cmake_parse_arguments(A "HEAVY" "" "FIXTURES" ${ARGN})
  if(NOT A_HEAVY AND NOT A_FIXTURES)
    return()
  endif()
  set(props "")
  if(A_FIXTURES)
    string(APPEND props " FIXTURES_REQUIRED [==[${A_FIXTURES}]==]")
  endif()
  if(A_HEAVY)
    # Started before every other test (ctest takes a COST it is given over its
    # timings): a heavy test waiting for several job slots to be free at once
    # would otherwise wait until the lighter tests run out, and end the run.
    string(APPEND props " PROCESSORS \${_corvane_p} COST 5000")
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${id}_needs.cmake")
  file(WRITE "${file}"
"set(_corvane_p 1)
if(\"\$ENV{CORVANE_HEAVY_PROCESSORS}\" MATCHES \"^[1-9][0-9]*$\")
  set(_corvane_p \"\$ENV{CORVANE_HEAVY_PROCESSORS}\")
endif()
foreach(_corvane_t IN LISTS ${listvar})
  set_tests_properties(\"\${_corvane_t}\" PROPERTIES${props})
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# corvane_heavy_tests(<test>...): tests registered with add_test that keep a core
# busy, given PROCESSORS as corvane_test's HEAVY programs are (cmake/testprops,
# the last folder ctest reads, sets it once every test exists).
function(corvane_heavy_tests)
  set_property(GLOBAL APPEND PROPERTY CORVANE_HEAVY_TESTS ${ARGN})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestUnits.cmake)

# No two files of a target that a unity batch may join define one file-local
# name (corvane_own_units writes each target's files; written anew at every
# configure, so a target gone leaves no list behind).
file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/unity-lists")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/unity-lists")
add_test(NAME unity_clashes
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/../scripts/check-unity-clashes.py ${CMAKE_BINARY_DIR}/unity-lists)

# Keeps the target's files listed in cmake/TestUnits.cmake out of its batches,
# and its C and generated files (a C++ batch cannot take the first; the others
# are mostly data).  Writes the target's files in order, each marked batched
# (B), alone (A) or batched only where it has no options of its own (O: CMake
# compiles a file with options alone, and some get them from one compiler
# only), for the clash check (scripts/check-unity-clashes.py).
function(corvane_own_units name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(batch ${name} UNITY_BUILD_BATCH_SIZE)
  set(list "batch ${batch}\n")
  foreach(src IN LISTS sources)
    get_filename_component(path "${src}" ABSOLUTE)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${path}")
    get_source_file_property(generated "${src}" GENERATED)
    if(rel IN_LIST CORVANE_TEST_OWN_UNIT OR rel IN_LIST CORVANE_LIBRARY_OWN_UNIT OR generated OR NOT src MATCHES "\\.cpp$")
      set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_source_file_property(skip "${src}" SKIP_UNITY_BUILD_INCLUSION)
    # A value that is a generator expression is never empty, whatever the
    # build type: such a file compiles alone in every build.
    set(kind B)
    foreach(prop COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${src}" ${prop})
      if(value MATCHES "\\$<")
        set(skip ON)
      elseif(value)
        set(kind O)
      endif()
    endforeach()
    if(skip)
      set(kind A)
    endif()
    string(APPEND list "${kind} ${path}\n")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/unity-lists/${name}.txt" "${list}")
endfunction()

# corvane_unity(<target>): the target's files compile in batches of up to eight
# (one translation unit each): the templates of the standard library and of the
# system's own headers that every file instantiates are then made once per batch.
# Test programs, libraries and the tools' cores all do; files that cannot share a
# unit are listed in cmake/TestUnits.cmake.
function(corvane_unity name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A type in a file's anonymous namespace may be a base or member of a class
  # with linkage (a test fixture's TEST classes); once the file is included into
  # a batch GCC warns of that, harmlessly.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  # Once the folder is read, so files added later with target_sources count too.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL corvane_own_units [[${name}]])")
endfunction()

# corvane_test(<name> SOURCES ... DEPS ... [PER_CASE] [LABELS ...] [TIMEOUT seconds]
#              [FIXTURES shared outputs...] [HEAVY])
# One GoogleTest program registered with CTest, found when ctest runs (so a build
# does not run the sanitizer binaries).  Each suite becomes one CTest test whose
# cases share a process: a case's own process would cost more than most cases.
# PER_CASE makes each case its own test, for programs whose cases are long (key
# scripts, compiled data sets), so they spread over the cores and start first.
# TIMEOUT is 300 s by default.  FIXTURES names the shared outputs the program
# reads (cmake/MadeOnceFixtures.cmake), made before it starts; HEAVY marks a
# program whose cases keep a core busy (corvane_test_needs).
# Every test program sees the shared test support (platform/testing).
function(corvane_test name)
  cmake_parse_arguments(A "PER_CASE;HEAVY" "WORKING_DIRECTORY;TIMEOUT" "SOURCES;DEPS;LABELS;FIXTURES" ${ARGN})
  # The demo devices the program and tool tests start from copy the Liechtenstein
  # set and the configuration images: a program including their headers needs both
  # (and the demo device made of them, for DemoDevice.h).
  foreach(src IN LISTS A_SOURCES)
    if(IS_ABSOLUTE "${src}")
      set(path "${src}")
    else()
      set(path "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    if(EXISTS "${path}")
      file(STRINGS "${path}" uses REGEX "DemoDevice(Root)?\\.h|StillDevice\\.h|CopyCompiledMap\\(\"--profile li\"")
      if(uses MATCHES "DemoDevice|CopyCompiledMap")
        list(APPEND A_FIXTURES set.li)
      endif()
      if(uses MATCHES "Device")
        list(APPEND A_FIXTURES cfgimages)
      endif()
      # DemoDevice.h's devices are copies of one laid out once (made_once device).
      if(uses MATCHES "DemoDevice\\.h")
        list(APPEND A_FIXTURES device)
      endif()
    endif()
  endforeach()
  if(A_FIXTURES)
    list(REMOVE_DUPLICATES A_FIXTURES)
  endif()
  set(needs FIXTURES ${A_FIXTURES})
  if(A_HEAVY)
    list(APPEND needs HEAVY)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  # Test bodies are large macro expansions and seldom hot: in every tree they build
  # unoptimised (about four times faster to compile); the libraries under test keep
  # their optimisation.  In the sanitizer tree they stay instrumented for addresses (a
  # test's own buffers handed to the code under test stay checked); the
  # undefined-behaviour checks stay on the libraries under test, not on the test
  # bodies, which costs a third of their compile time.
  target_compile_options(${name} PRIVATE -O0 $<$<CONFIG:Sanitize>:-fno-sanitize=undefined>)
  # GoogleTest and the standard headers most tests include, parsed once for all of
  # them: that parse is most of a test file's compile time.
  target_precompile_headers(${name} REUSE_FROM CorvaneTestPch)
  # Test files compile in unity batches (corvane_unity): the template instantiations
  # of GoogleTest's assertions that every file repeats are then made once per
  # batch, about a third of a test program's compile time.
  corvane_unity(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} PlatformTesting GTest::gtest GTest::gtest_main GTest::gmock
                                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_DATA_DIR="${CORVANE_DATA_DIR}"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(A_PER_CASE)
    # No COST: ctest orders the tests by their timings (scripts/ctest-costs.txt
    # on a fresh tree), and a COST given would override them.
    set(props TIMEOUT ${A_TIMEOUT})
    if(A_LABELS)
      list(APPEND props LABELS "${A_LABELS}")
    endif()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${A_WORKING_DIRECTORY}
      TEST_PREFIX "${name}."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
    corvane_test_needs(${name} ${name}_TESTS ${needs})
    return()
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  string(REPLACE ";" "\\;" labels "${A_LABELS}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe \"$<TARGET_FILE:${name}>\")
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"${ctest_file}\" OR \"\${exe}\" IS_NEWER_THAN \"${ctest_file}\" OR
     \"${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake\" IS_NEWER_THAN \"${ctest_file}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -DEXE=\${exe} \"-DWORKING_DIR=${A_WORKING_DIRECTORY}\"
      -DPREFIX=${name}. \"-DCTEST_FILE=${ctest_file}\" -DTIMEOUT=${A_TIMEOUT} \"-DLABELS=${labels}\"
      -DLIST_VAR=${name}_TESTS
      -P \"${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake\")
  endif()
  include(\"${ctest_file}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  corvane_test_needs(${name} ${name}_TESTS ${needs})
endfunction()

# corvane_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program.  In a
# Release tree it is also a ctest test labelled "bench" (ctest -L bench): one
# short pass of every run, so a crash, a failed set-up or a peer computing
# another answer fails it (CORVANE_BENCH_SMOKE tells the program to shorten
# fixed iteration counts).
function(corvane_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  # Timings mean nothing under the sanitizers: there a benchmark is built only on request.
  if(CORVANE_SANITIZE)
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
    # The programs that drive screens or the matcher read the demo map set of
    # the checkout's device root, as ./run leaves it.
    set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 900
      ENVIRONMENT "CORVANE_BENCH_SMOKE=1;CORVANE_BENCH_SECONDS=10;CORVANE_DEVICE_ROOT=${CMAKE_SOURCE_DIR}/device")
  endif()
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
