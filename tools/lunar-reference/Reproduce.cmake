# Runs make_reference.py and fails unless its output equals the committed table.
execute_process(COMMAND /usr/bin/python3 ${SCRIPT} OUTPUT_VARIABLE made RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_reference.py failed (${rc})")
endif()
file(READ ${TABLE} committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "make_reference.py no longer reproduces ${TABLE}")
endif()
