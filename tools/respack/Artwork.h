// The pictures of the resource packs, drawn at build time from recipes (the
// kind and parameters columns of resources/images.tsv) with cairo: icons
// are glyphs of the Material Design icon font, letters come from DejaVu
// Sans.  Both fonts are read from their Debian packages' install paths.
#ifndef TOOLS_RESPACK_ARTWORK_H
#define TOOLS_RESPACK_ARTWORK_H

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace respack {

// A bad recipe or a missing font; the message names the cause.
struct ArtError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Recipe {
  std::string kind;                          // tile, glyph, plate, button, …
  std::map<std::string, std::string> args;   // "key=value" words of the recipe column
};

// "a=1 b=x" -> {a: 1, b: x}; throws ArtError on a word without "=".
Recipe ParseRecipe(const std::string& kind, const std::string& words);

class Artist {
 public:
  Artist();  // loads the fonts and the icon font's codepoints; throws ArtError
  ~Artist();
  Artist(const Artist&) = delete;
  Artist& operator=(const Artist&) = delete;

  // The picture, top-down rows of B, G, R, A (straight, not premultiplied);
  // opaque unless alpha.  Throws ArtError on an unknown kind or parameter.
  std::vector<uint8_t> Draw(const Recipe& recipe, int width, int height, bool alpha) const;
  // The busy animation's frame (1–8): a ring of eight dots, the frame's own lit.
  std::vector<uint8_t> BusyFrame(int frame, int width, int height) const;
  // The compass calibration's pictures: 0 turn flat, 1 turn upright.
  std::vector<uint8_t> Calibration(int which, int width, int height) const;

 private:
  struct Fonts;
  std::unique_ptr<Fonts> fonts_;
};

}  // namespace respack

#endif  // TOOLS_RESPACK_ARTWORK_H
