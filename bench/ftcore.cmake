# Input-method engine: English queries against a brute-force filter over
# the decoded word list.
if(TARGET Paneworks)
  corvane_bench(ImeEngine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImeEngine_bench.cpp DEPS Paneworks)
  if(TARGET ImeEngine_bench)
    target_include_directories(ImeEngine_bench PRIVATE ${CMAKE_SOURCE_DIR}/gui)
    target_compile_definitions(ImeEngine_bench PRIVATE CORVANE_FTCORE_DATA="${CMAKE_SOURCE_DIR}/gui/ftcore/data")
  endif()
endif()
