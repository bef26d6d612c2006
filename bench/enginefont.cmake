# Engine text renderer: measuring and drawing map labels and UI strings
# through sde::CSdeFont (font mutex, settings, centring), against FreeType
# used directly with the same load flags.
if(TARGET Valdrin)
  corvane_bench(CSdeFont_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSdeFont_bench.cpp DEPS Valdrin Platform PlatformTesting)
  if(TARGET CSdeFont_bench)
    target_compile_definitions(CSdeFont_bench PRIVATE
      FONTS_UI_FONT="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
  endif()
endif()
