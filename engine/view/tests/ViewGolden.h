/*
 * ViewGolden.h — pixel-for-pixel comparison of small 24-bit view pictures
 * with golden images (binary PPM files under engine/view/<area>/tests/data/).
 *
 * A mismatch writes <name>_got.ppm and <name>_diff.ppm (differing pixels
 * red on a grey copy) into the test's working folder.  Regenerate on
 * purpose only:  CORVANE_UPDATE_GOLDEN=1 ctest -R Valdrin
 */
#ifndef VIEW_TESTS_VIEWGOLDEN_H
#define VIEW_TESTS_VIEWGOLDEN_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace viewtest {

/* B, G, R rows of width × 3 bytes, top row first. */
struct Bgr24 {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline void WritePpm(const std::string& path, const Bgr24& img) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << img.width << " " << img.height << "\n255\n";
  for (size_t i = 0; i + 2 < img.pixels.size(); i += 3) {
    const char rgb[3] = {static_cast<char>(img.pixels[i + 2]), static_cast<char>(img.pixels[i + 1]),
                         static_cast<char>(img.pixels[i])};
    f.write(rgb, 3);
  }
}

inline bool ReadPpm(const std::string& path, Bgr24* img) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(f >> magic >> img->width >> img->height >> maxval) || magic != "P6" || maxval != 255) return false;
  if (img->width <= 0 || img->height <= 0 || img->width > 4096 || img->height > 4096) return false;
  f.get();
  img->pixels.assign(static_cast<size_t>(img->width) * img->height * 3, 0);
  for (size_t i = 0; i < img->pixels.size(); i += 3) {
    char rgb[3];
    if (!f.read(rgb, 3)) return false;
    img->pixels[i] = static_cast<uint8_t>(rgb[2]);
    img->pixels[i + 1] = static_cast<uint8_t>(rgb[1]);
    img->pixels[i + 2] = static_cast<uint8_t>(rgb[0]);
  }
  return true;
}

/* dataDir: the source folder of the goldens; name: file name without .ppm. */
inline ::testing::AssertionResult MatchesGolden(const Bgr24& got, const std::string& dataDir,
                                                const std::string& name) {
  const std::string path = dataDir + "/" + name + ".ppm";
  const char* update = std::getenv("CORVANE_UPDATE_GOLDEN");
  if (update && *update && *update != '0') {
    WritePpm(path, got);
    return ::testing::AssertionSuccess() << "written " << path;
  }
  Bgr24 want;
  if (!ReadPpm(path, &want)) return ::testing::AssertionFailure() << "no golden " << path;
  if (want.width != got.width || want.height != got.height) {
    WritePpm(name + "_got.ppm", got);
    return ::testing::AssertionFailure() << name << ": size " << got.width << "x" << got.height << ", golden "
                                         << want.width << "x" << want.height;
  }
  Bgr24 diff = got;
  int bad = 0;
  for (size_t i = 0; i < got.pixels.size(); i += 3) {
    const bool same = got.pixels[i] == want.pixels[i] && got.pixels[i + 1] == want.pixels[i + 1] &&
                      got.pixels[i + 2] == want.pixels[i + 2];
    const uint8_t grey =
        static_cast<uint8_t>((got.pixels[i] + got.pixels[i + 1] + got.pixels[i + 2]) / 6 + 64);
    diff.pixels[i] = same ? grey : 0;
    diff.pixels[i + 1] = same ? grey : 0;
    diff.pixels[i + 2] = same ? grey : 255;
    bad += same ? 0 : 1;
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  WritePpm(name + "_got.ppm", got);
  WritePpm(name + "_diff.ppm", diff);
  return ::testing::AssertionFailure()
         << name << ": " << bad << " pixels differ; wrote " << name << "_diff.ppm";
}

}  // namespace viewtest

#endif  // VIEW_TESTS_VIEWGOLDEN_H
