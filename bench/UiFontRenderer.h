/*
 * UiFontRenderer.h — loads the UI font (FONTS_UI_FONT) into the engine's text
 * renderer once for a benchmark program: a temporary device root holds it
 * under the engine's file name.
 */
#ifndef BENCH_UIFONTRENDERER_H
#define BENCH_UIFONTRENDERER_H

#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/testing/TempDeviceRoot.h"
#include "sde/CSdeFont.h"

inline bool RendererReady() {
  static const bool ready = [] {
    namespace fs = std::filesystem;
    if (!fs::exists(FONTS_UI_FONT)) return false;
    try {
      // Removed on return: the renderer keeps the font in memory.
      platform::testing::TempDeviceRoot device("uifont_bench.");
      std::error_code ec;
      fs::create_directories(device.Host("cfg"), ec);
      fs::copy_file(FONTS_UI_FONT, device.Host("cfg/YH2312E.ttf"), ec);
      return !ec && sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf") == 1;
    } catch (const std::exception&) {
      return false;
    }
  }();
  return ready;
}

#endif  // BENCH_UIFONTRENDERER_H
