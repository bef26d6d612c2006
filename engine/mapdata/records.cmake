# Map data: the record system — the data-file table with its streams, the
# record schema of data.ad, record tables and sets and the record data
# manager (engine tool 10).  Sources and tests in records/.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/records/CDataStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/CDataFileTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/CRecordSchema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/CRecordTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/CRecordDataMng.cpp)
# A record set decodes a field through a chain of small member functions:
# within the shared library they may call each other directly (and be
# inlined) rather than through the symbol table.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/records/CRecordTable.cpp
    PROPERTIES COMPILE_OPTIONS -fno-semantic-interposition)
endif()

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/CDataStream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/CDataFileTable_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/CRecordSchema_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/CRecordTable_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/CRecordDataMng_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/PoiRecord_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/RecordGolden_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records/tests/RecordCorpus_test.cpp)
