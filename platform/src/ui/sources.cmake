# UI area: windows, message queues and timers, GDI on memory surfaces, image
# decoding, the screen and its headless and desktop (SDL2) backends.
find_library(STB_LIBRARY stb REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
# Xlib itself (the library SDL uses) for the desktop window's protocol-error handler.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Surface.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Gdi.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Blit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Rect.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/MessageQueue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Shell.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Imaging.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/ResourcePack.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/Display.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/DisplaySdl.cpp)
list(APPEND PLATFORM_TEST_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Gdi_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Window_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Imaging_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ResourcePack_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/Display_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/DisplayDesktop_test.cpp)
list(APPEND PLATFORM_PRIVATE_LIBS ${STB_LIBRARY} PkgConfig::SDL2 PkgConfig::X11 PkgConfig::PIXMAN)
# The desktop window's test speaks to the X server itself.
cmake_language(DEFER CALL target_link_libraries Platform_tests PRIVATE PkgConfig::X11)

# Picture decoding (ImageCodec): libpng, libjpeg-turbo and giflib.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
list(APPEND PLATFORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/ui/ImageCodec.cpp)
list(APPEND PLATFORM_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ImageCodec_test.cpp)
list(APPEND PLATFORM_PRIVATE_LIBS PNG::PNG JPEG::JPEG GIF::GIF)
# The decoder's test makes its GIF inputs with giflib's encoder.
cmake_language(DEFER CALL target_link_libraries Platform_tests PRIVATE GIF::GIF)
