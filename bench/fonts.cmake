# Font library: measuring and drawing map labels and UI strings, against
# FreeType used directly with the same load flags.
corvane_bench(FtFontText_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FtFontText_bench.cpp DEPS ftfont)
if(TARGET FtFontText_bench)
  target_include_directories(FtFontText_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../fonts)
  target_compile_definitions(FtFontText_bench PRIVATE
    FONTS_UI_FONT="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
endif()
