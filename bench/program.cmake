# The program: a cold boot to the main menu on the demo device, each boot a
# child process, beside the platform demonstration's boot.
if(TARGET Corvane AND TARGET platformdemo)
  corvane_bench(Boot_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/Boot_bench.cpp DEPS)
  add_dependencies(Boot_bench Corvane platformdemo)
endif()

# The boot with State.ini or Sys.ini grown to 100 MB beside a normal boot:
# time and peak RSS of each, on a private copy of the demo device.
if(TARGET Corvane)
  corvane_bench(BootLargeFiles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/BootLargeFiles_bench.cpp DEPS)
  add_dependencies(BootLargeFiles_bench Corvane)
endif()

# The waypoint list: one sort of 3000 waypoints by name and a page of row
# callbacks, beside std::sort of the same waypoints with the same comparator.
if(TARGET CorvaneUserScreens)
  corvane_bench(CWptListWnd_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CWptListWnd_bench.cpp
                DEPS CorvaneUserScreens PlatformTesting)
endif()

# The desktop window beside a headless run: peak RSS, threads and CPU of a
# minute on the navigation map (replayed drive, still position), the window
# on a private Xvfb server.
if(TARGET Corvane)
  corvane_bench(DesktopWindow_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopWindow_bench.cpp DEPS PlatformTesting)
  add_dependencies(DesktopWindow_bench Corvane)
endif()

# Ten road navigations in one run, each with a track save and an export:
# the program's resident memory after each round (it must level off).
if(TARGET Corvane)
  corvane_bench(NavigationMemory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/NavigationMemory_bench.cpp DEPS)
  add_dependencies(NavigationMemory_bench Corvane)
endif()

# Every screen of the main menu and of the tool grid opened and closed in
# one run: the resident set after each, the round's end against the boot.
if(TARGET Corvane)
  corvane_bench(ScreenMemory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenMemory_bench.cpp DEPS)
  add_dependencies(ScreenMemory_bench Corvane)
endif()
