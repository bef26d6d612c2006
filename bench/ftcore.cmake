# Input-method engine: English and Chinese queries against brute-force
# searches over the same dictionaries.
if(TARGET Paneworks)
  corvane_bench(ImeEngine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImeEngine_bench.cpp DEPS Paneworks)
  if(TARGET ImeEngine_bench)
    target_include_directories(ImeEngine_bench PRIVATE ${CMAKE_SOURCE_DIR}/gui)
    target_compile_definitions(ImeEngine_bench PRIVATE CORVANE_FTCORE_DATA="${CMAKE_SOURCE_DIR}/gui/ftcore/data")
  endif()
  corvane_bench(ImeChinese_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImeChinese_bench.cpp DEPS Paneworks ImeChineseFixture)
  if(TARGET ImeChinese_bench)
    target_include_directories(ImeChinese_bench PRIVATE ${CMAKE_SOURCE_DIR}/gui ${CMAKE_SOURCE_DIR}/gui/ftcore/tests)
  endif()
  # The facade's whole fill of the candidate bar; reads the Chinese
  # dictionary from a temporary device root, like the device does.
  corvane_bench(ImeFacade_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImeFacade_bench.cpp DEPS Paneworks PlatformTesting)
  if(TARGET ImeFacade_bench)
    target_include_directories(ImeFacade_bench PRIVATE ${CMAKE_SOURCE_DIR}/gui ${CMAKE_SOURCE_DIR}/gui/ftcore/tests)
    target_compile_definitions(ImeFacade_bench PRIVATE CORVANE_FTCORE_DATA="${CMAKE_SOURCE_DIR}/gui/ftcore/data")
  endif()
endif()
