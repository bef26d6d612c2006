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

# corvane_test(<name> SOURCES ... DEPS ...)
# One GoogleTest program registered with CTest; each test case becomes a CTest test
# (discovered when ctest runs, so a build does not run the sanitizer binaries).
# Every test program sees the shared test support (platform/testing).
function(corvane_test name)
  cmake_parse_arguments(A "" "WORKING_DIRECTORY" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  # Test bodies are large macro expansions and seldom hot: in the sanitizer trees they
  # build unoptimised (about four times faster to compile), still instrumented; the
  # libraries under test keep their optimisation.
  target_compile_options(${name} PRIVATE $<$<OR:$<CONFIG:Sanitize>,$<CONFIG:Tsan>>:-O0>)
  target_link_libraries(${name} PRIVATE ${A_DEPS} PlatformTesting GTest::gtest GTest::gtest_main GTest::gmock
                                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_SHARED_DIR="${CORVANE_SHARED_DIR}"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(props TIMEOUT 300)
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${A_WORKING_DIRECTORY}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# corvane_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program (not a test).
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
  endif()
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
