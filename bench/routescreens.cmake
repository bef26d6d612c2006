# The route edit screen: its list rebuild for a 100-point route with both
# distance fields, beside the route's 100 cumulative leg sums alone.
if(TARGET CorvaneUserScreens)
  corvane_bench(CRouteEditWnd_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CRouteEditWnd_bench.cpp
                DEPS CorvaneUserScreens PlatformTesting)
  if(TARGET CRouteEditWnd_bench)
    target_compile_definitions(CRouteEditWnd_bench PRIVATE CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    add_dependencies(CRouteEditWnd_bench Respack)
  endif()
endif()
