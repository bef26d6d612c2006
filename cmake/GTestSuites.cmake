# Run by CTest (through a test include file) to register one CTest test per
# GoogleTest suite of a test program: the suite's cases run in one process,
# which spares the program's start and the sanitizers' exit checks per case.
# Input variables: EXE, WORKING_DIR, PREFIX, CTEST_FILE, TIMEOUT, LABELS, and
# LIST_VAR, the variable the file sets to the list of its tests' names.
execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # Registered as a failing test, so a program that cannot list its tests is seen.
  file(WRITE "${CTEST_FILE}"
    "add_test([==[${PREFIX}LIST]==] \"${EXE}\" --gtest_list_tests)\n"
    "set_tests_properties([==[${PREFIX}LIST]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==])\n")
  return()
endif()

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(script "")
set(names "")
set(suite "")
set(enabled FALSE)
macro(flush_suite)
  if(suite AND enabled)
    string(APPEND script
      "add_test([==[${PREFIX}${suite}]==] \"${EXE}\" [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
      " TIMEOUT ${TIMEOUT}")
    if(LABELS)
      string(APPEND script " LABELS [==[${LABELS}]==]")
    endif()
    string(APPEND script ")\n")
    list(APPEND names "${PREFIX}${suite}")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^  ")
    # A case; disabled cases do not make their suite worth a test.
    if(NOT line MATCHES "^  DISABLED_")
      set(enabled TRUE)
    endif()
  elseif(line MATCHES "^([^ #]+)\\.")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(enabled FALSE)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()
flush_suite()
if(LIST_VAR)
  string(APPEND script "set(${LIST_VAR} [==[${names}]==])\n")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
