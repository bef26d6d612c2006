# Application shell: a WGS 84 point into the user grid through the kept
# transformation, beside PROJ's proj_trans on a PJ made once and beside a
# transformation built for every point.
if(TARGET CorvaneShell)
  find_library(CORVANE_PROJ_LIB proj)
  if(CORVANE_PROJ_LIB)
    corvane_bench(UserGrid_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/UserGrid_bench.cpp
                  DEPS CorvaneShell PlatformTesting ${CORVANE_PROJ_LIB})
  endif()
endif()

# Application shell: one message through the program's frame procedure
# beside the framework's frame procedure alone.
if(TARGET CorvaneShell)
  corvane_bench(CAppMainFrame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CAppMainFrame_bench.cpp
                DEPS CorvaneShell PlatformTesting)
endif()

# Application shell: the status bar's paint per tick beside its background
# and clock alone.
if(TARGET CorvaneShell)
  corvane_bench(CStatusBarCtrl_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CStatusBarCtrl_bench.cpp
                DEPS CorvaneShell PlatformTesting)
  if(TARGET CStatusBarCtrl_bench)
    target_compile_definitions(CStatusBarCtrl_bench PRIVATE CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    add_dependencies(CStatusBarCtrl_bench Respack)
  endif()
endif()
