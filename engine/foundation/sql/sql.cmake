# SQL statement wrapper over SQLite 3: statements, result rows and the table
# manager.
list(APPEND VALDRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CSQLiteLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSQLiteQueryRst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSQLiteMng.cpp)

list(APPEND VALDRIN_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSQLiteLine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSQLiteQueryRst_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CSQLiteMng_test.cpp)

find_package(SQLite3 REQUIRED)
list(APPEND VALDRIN_PRIVATE_LIBS SQLite::SQLite3)
