// Artwork.cpp — see Artwork.h.
//
// One palette for every picture: light plates with dark text, a strong blue
// for the selected item (white text on it), amber for the focused form
// control (the radio button's own focus fill), a dark slate for title strips
// and data cells (white text on them).

#include "Artwork.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace respack {

namespace {

const char kIconFont[] = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const char kIconCodepoints[] = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";
const char kLetterFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Rgb {
  double r, g, b;
};

constexpr Rgb Hex(uint32_t v) {
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// Colour roles the table names.  The light ones are exact in the screen's
// 5-6-5 pixels, so that they do not turn into a tint there.
const std::map<std::string, Rgb>& Palette() {
  static const std::map<std::string, Rgb> p = {
      {"ink", Hex(0x1B2733)},    {"white", Hex(0xFFFFFF)},  {"paper", Hex(0xFFFFFF)},  {"panel", Hex(0xF0F4F8)},
      {"field", Hex(0xE0E4E8)},  {"value", Hex(0xF0F4F8)},  {"edge", Hex(0x8A99A6)},   {"accent", Hex(0x0B5FB8)},
      {"accentdark", Hex(0x073F7D)}, {"focus", Hex(0xFFC83D)}, {"title", Hex(0x22313F)}, {"cell", Hex(0x1E2B37)},
      {"celledge", Hex(0x5B7285)}, {"sky", Hex(0x26384A)},   {"red", Hex(0xC62828)},    {"orange", Hex(0xE06A00)},
      {"yellow", Hex(0xE2A800)}, {"green", Hex(0x2E7D32)},  {"teal", Hex(0x00796B)},   {"blue", Hex(0x1565C0)},
      {"purple", Hex(0x6A3FB0)}, {"brown", Hex(0x795548)},  {"slate", Hex(0x546E7A)},  {"pink", Hex(0xC2185B)},
      {"lime", Hex(0x689F38)}};
  return p;
}

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void Set(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A vertical gradient from top to bottom over [y, y + h].
void Gradient(cairo_t* cr, Rgb top, Rgb bottom, double y, double h, double alpha = 1.0) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

std::string Arg(const Recipe& r, const std::string& key, const std::string& fallback) {
  auto it = r.args.find(key);
  return it == r.args.end() ? fallback : it->second;
}

int IntArg(const Recipe& r, const std::string& key, int fallback) {
  const std::string v = Arg(r, key, "");
  if (v.empty()) return fallback;
  if (v.find_first_not_of("0123456789") != std::string::npos || v.size() > 4)
    throw ArtError("parameter " + key + " must be a number, not '" + v + "'");
  return std::stoi(v);
}

Rgb Colour(const std::string& role) {
  auto it = Palette().find(role);
  if (it == Palette().end()) throw ArtError("unknown colour '" + role + "'");
  return it->second;
}

Rgb ColourArg(const Recipe& r, const std::string& key, const std::string& fallback) {
  return Colour(Arg(r, key, fallback));
}

// A turn arrow for the navigation panel, white with a dark outline so it
// reads on any ground: the way in comes up from the bottom, bends by angle
// degrees to the side over a rounded corner (0 straight on, 180 turning
// back, a U through that side) and goes on to the arrow head.  The figure
// is scaled to fill the picture.
void TurnArrow(cairo_t* cr, int angle, bool left, int w, int h) {
  // The figure in units of the way in (from (0, 1) up to the bend at (0, 0)).
  const double sign = left ? -1 : 1, head = 0.6, width = 0.34;
  const double a = angle * M_PI / 180;
  struct Pt {
    double x, y;
  };
  std::vector<Pt> line{{0, angle >= 180 ? 1.3 : 1.0}, {0, 0}};
  // The bend: an arc of radius r about a centre beside the way in.
  const double r = angle >= 180 ? 0.6 : 0.35;
  for (int k = 1; angle > 0 && k <= 16; ++k) {
    const double t = a * k / 16;
    line.push_back({sign * (r - r * std::cos(t)), -r * std::sin(t)});
  }
  const Pt dir{sign * std::sin(a), -std::cos(a)};
  const double leg = angle >= 180 ? 0.15 : angle > 0 ? 0.45 : 0.2;
  line.push_back({line.back().x + dir.x * leg, line.back().y + dir.y * leg});
  const Pt end = line.back();
  const Pt tip{end.x + dir.x * head, end.y + dir.y * head};
  const Pt perp{-dir.y, dir.x};
  const Pt wings[2] = {{end.x + perp.x * head * 0.62, end.y + perp.y * head * 0.62},
                       {end.x - perp.x * head * 0.62, end.y - perp.y * head * 0.62}};
  // Fit the figure with its outline into the picture, centred.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  auto grow = [&](Pt p, double pad) {
    x0 = std::min(x0, p.x - pad), x1 = std::max(x1, p.x + pad);
    y0 = std::min(y0, p.y - pad), y1 = std::max(y1, p.y + pad);
  };
  for (const Pt& p : line) grow(p, width / 2);
  grow(tip, 0);
  grow(wings[0], 0);
  grow(wings[1], 0);
  const double outline = 1.6, margin = 1.0;
  const double scale = std::min((w - 2 * (margin + outline)) / (x1 - x0), (h - 2 * (margin + outline)) / (y1 - y0));
  cairo_save(cr);
  cairo_translate(cr, w / 2.0 - scale * (x0 + x1) / 2, h / 2.0 - scale * (y0 + y1) / 2);
  auto path = [&](bool arrowHead) {
    cairo_new_path(cr);
    if (arrowHead) {
      cairo_move_to(cr, tip.x * scale, tip.y * scale);
      cairo_line_to(cr, wings[0].x * scale, wings[0].y * scale);
      cairo_line_to(cr, wings[1].x * scale, wings[1].y * scale);
      cairo_close_path(cr);
      return;
    }
    cairo_move_to(cr, line[0].x * scale, line[0].y * scale);
    for (size_t i = 1; i < line.size(); ++i) cairo_line_to(cr, line[i].x * scale, line[i].y * scale);
  };
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The outline: the stroke and the head, widened, in ink.
  Set(cr, Colour("ink"), 0.85);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  path(false);
  cairo_set_line_width(cr, width * scale + 2 * outline);
  cairo_stroke(cr);
  path(true);
  cairo_set_line_width(cr, 2 * outline);
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  // The arrow.
  Set(cr, Colour("white"));
  path(false);
  cairo_set_line_width(cr, width * scale);
  cairo_stroke(cr);
  path(true);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A cairo image surface and context for one picture; Pixels() reads it out
// as straight B, G, R, A rows.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() const { return cr_; }
  std::vector<uint8_t> Pixels(bool alpha) {
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::vector<uint8_t> out(static_cast<size_t>(w_) * h_ * 4);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        uint32_t v;
        std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * x, 4);
        const int a = v >> 24;
        uint8_t* p = &out[(static_cast<size_t>(y) * w_ + x) * 4];
        for (int k = 0; k < 3; ++k) {
          const int c = (v >> (8 * k)) & 0xFF;
          p[k] = static_cast<uint8_t>(a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a));
        }
        p[3] = static_cast<uint8_t>(alpha ? a : 255);
      }
    return out;
  }

 private:
  int w_, h_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace

Recipe ParseRecipe(const std::string& kind, const std::string& words) {
  Recipe r{kind, {}};
  std::istringstream in(words);
  std::string word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) throw ArtError("recipe word '" + word + "' is not key=value");
    r.args[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return r;
}

struct Artist::Fonts {
  FT_Library library = nullptr;
  FT_Face iconFace = nullptr, letterFace = nullptr;
  cairo_font_face_t* icons = nullptr;
  cairo_font_face_t* letters = nullptr;
  std::map<std::string, uint32_t> codepoints;

  ~Fonts() {
    if (icons) cairo_font_face_destroy(icons);
    if (letters) cairo_font_face_destroy(letters);
    if (iconFace) FT_Done_Face(iconFace);
    if (letterFace) FT_Done_Face(letterFace);
    if (library) FT_Done_FreeType(library);
  }

  // The glyph of an icon name, centred on (cx, cy) with the given em size.
  void IconPath(cairo_t* cr, const std::string& name, double cx, double cy, double size) const {
    auto it = codepoints.find(name);
    if (it == codepoints.end()) throw ArtError("no icon named '" + name + "' in " + kIconCodepoints);
    const unsigned index = FT_Get_Char_Index(iconFace, it->second);
    if (index == 0) throw ArtError("icon '" + name + "' is not in " + kIconFont);
    cairo_set_font_face(cr, icons);
    cairo_set_font_size(cr, size);
    cairo_glyph_t g = {index, 0, 0};
    // The icons are drawn in an em square standing on the baseline: centre
    // that square, as the icon's designer placed the shape in it.
    g.x = cx - size / 2;
    g.y = cy + size / 2;
    cairo_new_path(cr);
    cairo_glyph_path(cr, &g, 1);
  }

  // Text in DejaVu Sans Bold centred on (cx, cy).
  void TextPath(cairo_t* cr, const std::string& text, double cx, double cy, double size) const {
    cairo_set_font_face(cr, letters);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    cairo_new_path(cr);
    cairo_move_to(cr, cx - te.x_bearing - te.width / 2, cy - te.y_bearing - te.height / 2);
    cairo_text_path(cr, text.c_str());
  }
};

Artist::Artist() : fonts_(new Fonts) {
  if (FT_Init_FreeType(&fonts_->library)) throw ArtError("FreeType does not start");
  if (FT_New_Face(fonts_->library, kIconFont, 0, &fonts_->iconFace))
    throw ArtError(std::string("cannot open the icon font ") + kIconFont);
  if (FT_New_Face(fonts_->library, kLetterFont, 0, &fonts_->letterFace))
    throw ArtError(std::string("cannot open the letter font ") + kLetterFont);
  fonts_->icons = cairo_ft_font_face_create_for_ft_face(fonts_->iconFace, 0);
  fonts_->letters = cairo_ft_font_face_create_for_ft_face(fonts_->letterFace, 0);
  // Lines such as:	"flag": e153,
  std::ifstream in(kIconCodepoints);
  if (!in) throw ArtError(std::string("cannot read the icon names ") + kIconCodepoints);
  std::string text;
  while (std::getline(in, text)) {
    const size_t open = text.find('"'), close = text.find("\":", open + 1);
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream value(text.substr(close + 2));
    uint32_t code = 0;
    if (value >> std::hex >> code) fonts_->codepoints[text.substr(open + 1, close - open - 1)] = code;
  }
  if (fonts_->codepoints.size() < 1000) throw ArtError(std::string("too few icon names in ") + kIconCodepoints);
}

Artist::~Artist() = default;

std::vector<uint8_t> Artist::Draw(const Recipe& r, int w, int h, bool alpha) const {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double m = std::min(w, h);
  const Fonts& f = *fonts_;
  const std::string& kind = r.kind;

  // Opaque pictures start on the window's paper.
  if (!alpha) {
    Set(cr, Colour("white"));
    cairo_paint(cr);
  }

  if (kind == "tile") {
    // An icon on a coloured tile: rounded with clear corners where alpha
    // allows, else the full square (drawn opaque over its surroundings).
    const Rgb back = ColourArg(r, "back", "blue");
    const double radius = alpha && !IntArg(r, "square", 0) ? std::max(1.5, m * 0.2) : 0;
    RoundRect(cr, 0, 0, w, h, radius);
    Gradient(cr, Mix(back, Colour("white"), 0.18), back, 0, h);
    cairo_fill(cr);
    if (Arg(r, "ring", "") == "focus") {
      const double t = std::max(2.0, m / 12);
      RoundRect(cr, t / 2, t / 2, w - t, h - t, radius);
      cairo_set_line_width(cr, t);
      Set(cr, Colour("focus"));
      cairo_stroke(cr);
    }
    f.IconPath(cr, Arg(r, "glyph", ""), w / 2.0, h / 2.0, std::round(m * 0.72));
    Set(cr, ColourArg(r, "fg", "white"));
    cairo_fill(cr);
  } else if (kind == "glyph") {
    // An icon alone: on clear ground, or on the named background.
    const std::string back = Arg(r, "back", "");
    if (!back.empty()) {
      Set(cr, Colour(back));
      cairo_paint(cr);
    }
    const double size = std::round(m * (back.empty() ? 0.96 : 0.62));
    f.IconPath(cr, Arg(r, "glyph", ""), w / 2.0, h / 2.0, size);
    if (IntArg(r, "shadow", 0)) {
      // A dark outline keeps a light symbol readable on any ground.
      cairo_set_line_width(cr, std::max(1.5, size / 10));
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      Set(cr, Colour("ink"), 0.85);
      cairo_stroke_preserve(cr);
    }
    Set(cr, ColourArg(r, "fg", "ink"));
    cairo_fill(cr);
  } else if (kind == "turn") {
    TurnArrow(cr, IntArg(r, "angle", 0), Arg(r, "side", "right") == "left", w, h);
  } else if (kind == "plate") {
    // A plain background under text: flat fill, optional edge and corner mark.
    const double a = alpha ? IntArg(r, "alpha", 255) / 255.0 : 1.0;
    const double radius = alpha ? IntArg(r, "radius", 0) : 0;
    RoundRect(cr, 0, 0, w, h, radius);
    const Rgb fill = ColourArg(r, "fill", "field");
    if (IntArg(r, "grad", 0)) Gradient(cr, Mix(fill, Colour("white"), 0.3), fill, 0, h, a);
    else Set(cr, fill, a);
    cairo_fill(cr);
    const std::string edge = Arg(r, "edge", "");
    if (!edge.empty()) {
      RoundRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
      cairo_set_line_width(cr, 1);
      Set(cr, Colour(edge));
      cairo_stroke(cr);
    }
    const std::string mark = Arg(r, "mark", "");
    if (!mark.empty()) {
      const double s = std::max(4.0, m * 0.3);
      cairo_move_to(cr, w - s, 0);
      cairo_line_to(cr, w, 0);
      cairo_line_to(cr, w, s);
      cairo_close_path(cr);
      Set(cr, Colour(mark));
      cairo_fill(cr);
    }
  } else if (kind == "title") {
    Gradient(cr, Hex(0x34495C), Colour("title"), 0, h);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, w, 1);
    Set(cr, Hex(0x4A6278));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h - 1, w, 1);
    Set(cr, Hex(0x0F1820));
    cairo_fill(cr);
  } else if (kind == "button") {
    // Pastel tones carry black captions; the active state is the strong
    // blue with white captions.
    const std::string state = Arg(r, "state", "normal"), tone = Arg(r, "tone", "");
    Rgb top = Hex(0xFAFBFC), bottom = Hex(0xD6DEE5), edge = Hex(0x7D8E9C);
    if (state == "active") top = Hex(0x2F80E0), bottom = Colour("accent"), edge = Colour("accentdark");
    else if (state == "raised") top = Hex(0xE6ECF1), bottom = Hex(0xC2CFD9);
    else if (state == "dark") top = Hex(0x5E7684), bottom = Hex(0x3C4E5A), edge = Hex(0x24313A);
    else if (state == "disabled") top = bottom = Hex(0xE4E7EA), edge = Hex(0xB8C0C7);
    else if (state != "normal") throw ArtError("button state '" + state + "'");
    if (state == "normal" && tone == "accent") top = Hex(0xD4EDD5), bottom = Hex(0xA5D6A7), edge = Hex(0x4C8A50);
    if (state == "normal" && tone == "red") top = Hex(0xFFDCDC), bottom = Hex(0xF2A7A7), edge = Hex(0xA84444);
    if (state == "normal" && tone == "dark") top = Hex(0xE3E9ED), bottom = Hex(0xB7C4CD), edge = Hex(0x5F7380);
    const double radius = alpha ? std::max(1.0, m * 0.18) : 0;
    RoundRect(cr, 0, 0, w, h, radius);
    Gradient(cr, top, bottom, 0, h);
    cairo_fill(cr);
    if (IntArg(r, "edge", 1)) {
      RoundRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
      cairo_set_line_width(cr, 1);
      Set(cr, edge);
      cairo_stroke(cr);
    }
  } else if (kind == "check" || kind == "radio") {
    // The box at the left, centred on the middle row (the control shows
    // the middle of the picture); the focused state fills amber.
    const bool on = IntArg(r, "on", 0) != 0, focus = IntArg(r, "focus", 0) != 0;
    Set(cr, focus ? Colour("focus") : Colour("white"));
    cairo_paint(cr);
    const double s = 14, x = 3, y = std::floor((h - s) / 2);
    if (kind == "check") RoundRect(cr, x + 0.75, y + 0.75, s - 1.5, s - 1.5, 2);
    else cairo_arc(cr, x + s / 2, y + s / 2, s / 2 - 0.75, 0, 2 * M_PI);
    Set(cr, on && kind == "check" ? Colour("accent") : Colour("white"));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    Set(cr, on ? Colour("accent") : Colour("ink"));
    cairo_stroke(cr);
    if (on && kind == "check") {
      cairo_move_to(cr, x + 3, y + s / 2);
      cairo_line_to(cr, x + s * 0.42, y + s - 3.5);
      cairo_line_to(cr, x + s - 3, y + 3.5);
      cairo_set_line_width(cr, 2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      Set(cr, Colour("white"));
      cairo_stroke(cr);
    } else if (on) {
      cairo_arc(cr, x + s / 2, y + s / 2, s / 4, 0, 2 * M_PI);
      Set(cr, Colour("accent"));
      cairo_fill(cr);
    }
  } else if (kind == "arrow") {
    // The combo box's right end: the field's own colour, then a button
    // with a down arrow on the middle row.
    const bool focus = Arg(r, "state", "normal") == "focus";
    Set(cr, focus ? Colour("accent") : Colour("field"));
    cairo_paint(cr);
    const double b = 24;
    cairo_rectangle(cr, w - b, 0, b, h);
    Set(cr, focus ? Colour("accentdark") : Hex(0xA9B7C3));
    cairo_fill(cr);
    const double cx = w - b / 2, cy = h / 2.0;
    cairo_move_to(cr, cx - 5, cy - 2.5);
    cairo_line_to(cr, cx + 5, cy - 2.5);
    cairo_line_to(cr, cx, cy + 3.5);
    cairo_close_path(cr);
    Set(cr, focus ? Colour("white") : Colour("ink"));
    cairo_fill(cr);
  } else if (kind == "scroll") {
    const bool thumb = Arg(r, "part", "track") == "thumb";
    RoundRect(cr, 0, 0, w, h, w / 2.0);
    Set(cr, thumb ? Colour("slate") : Hex(0xD3DBE1));
    cairo_fill(cr);
  } else if (kind == "dot") {
    const std::string back = Arg(r, "back", "");
    if (!back.empty()) {
      Set(cr, Colour(back));
      cairo_paint(cr);
    }
    cairo_arc(cr, w / 2.0, h / 2.0, m / 2 - 1, 0, 2 * M_PI);
    Set(cr, ColourArg(r, "fill", "blue"));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    Set(cr, Colour("white"));
    cairo_stroke(cr);
  } else if (kind == "screen") {
    Gradient(cr, Hex(0xFFFFFF), Hex(0xE3EAF0), 0, h);
    cairo_paint(cr);
  } else if (kind == "rose") {
    // A white dial: ticks every 5 degrees (longer every 10 and 30), the
    // cardinal letters, north in red.
    const double cx = w / 2.0, cy = h / 2.0, R = m / 2 - 1.5;
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    Set(cr, Colour("white"));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3);
    Set(cr, Colour("ink"));
    cairo_stroke(cr);
    for (int deg = 0; deg < 360; deg += 5) {
      const double a = deg * M_PI / 180, len = deg % 30 == 0 ? 14 : deg % 10 == 0 ? 9 : 5;
      cairo_move_to(cr, cx + std::sin(a) * (R - 2), cy - std::cos(a) * (R - 2));
      cairo_line_to(cr, cx + std::sin(a) * (R - 2 - len), cy - std::cos(a) * (R - 2 - len));
      cairo_set_line_width(cr, deg % 30 == 0 ? 2.5 : 1.2);
      Set(cr, deg == 0 ? Colour("red") : Colour("ink"));
      cairo_stroke(cr);
    }
    const char* const cardinal[4] = {"N", "E", "S", "W"};
    for (int k = 0; k < 12; ++k) {
      const double a = k * 30 * M_PI / 180, rr = R - 32;
      const bool main = k % 3 == 0;
      const std::string label = main ? cardinal[k / 3] : std::to_string(k * 3);
      cairo_save(cr);
      cairo_translate(cr, cx + std::sin(a) * rr, cy - std::cos(a) * rr);
      cairo_rotate(cr, a);
      f.TextPath(cr, label, 0, 0, main ? 24 : 13);
      Set(cr, k == 0 ? Colour("red") : main ? Colour("ink") : Colour("slate"));
      cairo_fill(cr);
      cairo_restore(cr);
    }
    cairo_arc(cr, cx, cy, 3, 0, 2 * M_PI);
    Set(cr, Colour("ink"));
    cairo_fill(cr);
  } else if (kind == "sky") {
    // The sky plot's dial: horizon, 30 and 60 degrees of elevation, north.
    const double cx = w / 2.0, cy = h / 2.0, R = m / 2 - 1;
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    Set(cr, Colour("sky"));
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    Set(cr, Hex(0x7D93A6));
    for (double k : {1.0, 2.0 / 3, 1.0 / 3}) {
      cairo_arc(cr, cx, cy, (R - 1) * k, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
    cairo_move_to(cr, cx - R, cy);
    cairo_line_to(cr, cx + R, cy);
    cairo_move_to(cr, cx, cy - R);
    cairo_line_to(cr, cx, cy + R);
    cairo_stroke(cr);
    f.TextPath(cr, "N", cx, cy - R + 9, 11);
    Set(cr, Colour("focus"));
    cairo_fill(cr);
  } else if (kind == "busy") {
    return BusyFrame(IntArg(r, "frame", 1), w, h);
  } else if (kind == "mask") {
    Set(cr, Hex(0x000000));
    cairo_paint(cr);
    cairo_arc(cr, w / 2.0, h / 2.0, m / 2 - 0.5, 0, 2 * M_PI);
    Set(cr, Colour("white"));
    cairo_fill(cr);
  } else {
    throw ArtError("unknown picture kind '" + kind + "'");
  }
  return canvas.Pixels(alpha);
}

std::vector<uint8_t> Artist::BusyFrame(int frame, int w, int h) const {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double m = std::min(w, h), cx = w / 2.0, cy = h / 2.0;
  RoundRect(cr, 0, 0, w, h, m * 0.22);
  Set(cr, Colour("title"), 0.82);
  cairo_fill(cr);
  // The lit dot runs clockwise; the two before it fade out behind it.
  const double R = m * 0.32, dot = std::max(1.2, m * 0.075);
  for (int k = 0; k < 8; ++k) {
    const double a = k * M_PI / 4;
    const int age = ((frame - 1) - k + 8) % 8;
    const double level = age == 0 ? 1.0 : age == 1 ? 0.65 : age == 2 ? 0.45 : 0.25;
    cairo_arc(cr, cx + std::sin(a) * R, cy - std::cos(a) * R, dot * (age == 0 ? 1.25 : 1.0), 0, 2 * M_PI);
    Set(cr, age == 0 ? Colour("focus") : Colour("white"), level);
    cairo_fill(cr);
  }
  return canvas.Pixels(true);
}

std::vector<uint8_t> Artist::Calibration(int which, int w, int h) const {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double cx = w / 2.0, cy = h / 2.0;
  // The device: a handheld with its screen, lying flat (seen from an angle)
  // or standing upright, and the turn to make around it.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  if (which == 0) cairo_scale(cr, 1.0, 0.45);
  RoundRect(cr, -34, -62, 68, 124, 12);
  Set(cr, Hex(0x3A4B5A));
  cairo_fill(cr);
  RoundRect(cr, -25, -50, 50, 56, 3);
  Set(cr, Hex(0xBFD9F2));
  cairo_fill(cr);
  for (int k = 0; k < 3; ++k) {
    cairo_arc(cr, -16 + 16 * k, 30, 5, 0, 2 * M_PI);
    Set(cr, Hex(0x8A99A6));
    cairo_fill(cr);
  }
  cairo_restore(cr);
  // The turn: an ellipse around the device, its arrow head ahead.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  if (which == 0) cairo_scale(cr, 1.0, 0.42);
  else cairo_scale(cr, 1.0, 0.30);
  const double R = 96;
  cairo_arc(cr, 0, 0, R, M_PI * 0.15, M_PI * 1.85);
  cairo_restore(cr);
  cairo_set_line_width(cr, 7);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  Set(cr, Colour("accent"));
  cairo_stroke(cr);
  const double sy = which == 0 ? 0.42 : 0.30;
  const double ex = cx + R * std::cos(M_PI * 1.85), ey = cy + R * sy * std::sin(M_PI * 1.85);
  cairo_move_to(cr, ex + 14, ey + 6);
  cairo_line_to(cr, ex - 8, ey - 12);
  cairo_line_to(cr, ex - 10, ey + 14);
  cairo_close_path(cr);
  cairo_fill(cr);
  return canvas.Pixels(true);
}

}  // namespace respack
