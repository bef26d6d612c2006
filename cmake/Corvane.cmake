# Build helpers shared by every folder.

set(CORVANE_WARNINGS -Wall -Wextra)

# corvane_library(<name> SOURCES ... [PUBLIC_INCLUDE dir...] [DEPS ...] [PRIVATE_DEPS ...])
# A shared library of the system; warnings on; headers of PUBLIC_INCLUDE are its interface.
function(corvane_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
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

# corvane_test(<name> SOURCES ... DEPS ... [PER_CASE] [LABELS ...] [TIMEOUT seconds])
# One GoogleTest program registered with CTest, found when ctest runs (so a build
# does not run the sanitizer binaries).  Each suite becomes one CTest test whose
# cases share a process: a case's own process would cost more than most cases.
# PER_CASE makes each case its own test, for programs whose cases are long (key
# scripts, compiled data sets), so they spread over the cores and start first.
# TIMEOUT (300 s by default) is for programs whose first case may have to make a large
# shared data set while the other tests load every core.
# Every test program sees the shared test support (platform/testing).
function(corvane_test name)
  cmake_parse_arguments(A "PER_CASE" "WORKING_DIRECTORY;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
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
    # Long cases first when ctest has no timings of its own yet (a fresh checkout).
    set(props TIMEOUT ${A_TIMEOUT} COST 100)
    if(A_LABELS)
      list(APPEND props LABELS "${A_LABELS}")
    endif()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${A_WORKING_DIRECTORY}
      TEST_PREFIX "${name}."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
    return()
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  string(REPLACE ";" "\\;" labels "${A_LABELS}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe \"$<TARGET_FILE:${name}>\")
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"${ctest_file}\" OR \"\${exe}\" IS_NEWER_THAN \"${ctest_file}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -DEXE=\${exe} \"-DWORKING_DIR=${A_WORKING_DIRECTORY}\"
      -DPREFIX=${name}. \"-DCTEST_FILE=${ctest_file}\" -DTIMEOUT=${A_TIMEOUT} -DCOST=1 \"-DLABELS=${labels}\"
      -P \"${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake\")
  endif()
  include(\"${ctest_file}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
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
