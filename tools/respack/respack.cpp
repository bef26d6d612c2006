// respack: builds the resource packs "Respack.rpk" (Chinese) and
// "RespackEn.rpk" (English) from resources/strings.tsv and
// resources/images.tsv.  The packs carry the same ids; the bitmaps and PNG
// images are drawn here from the recipes of images.tsv (Artwork.h).
//
// Usage: respack --strings FILE --images FILE --out-dir DIR
//        respack --images FILE --map-icons DIR
//
// --map-icons writes the waypoint symbols the map draws (see MapIcons) in
// place of the packs.
//
// The builder checks the tables against the ids the program addresses (the
// interface between screens and packs) and fails, naming the row, when an id
// is missing or extra, or a bitmap has another depth or size than the
// screens expect.

#include <stb/stb_image_write.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Artwork.h"
#include "platform/Cp936.h"
#include "platform/Resource.h"

namespace {

constexpr WORD kLanguage = 2052;  // Chinese, simplified: every resource of both packs

// Ids as ranges "a-b" or single numbers, in the list's order.
std::vector<int> IdList(const char* list) {
  std::vector<int> out;
  std::istringstream in(list);
  std::string item;
  while (in >> item) {
    const size_t dash = item.find('-');
    const int a = std::stoi(item.substr(0, dash));
    const int b = dash == std::string::npos ? a : std::stoi(item.substr(dash + 1));
    for (int i = a; i <= b; ++i) out.push_back(i);
  }
  return out;
}

std::set<int> Ids(const char* list) {
  const std::vector<int> ids = IdList(list);
  return std::set<int>(ids.begin(), ids.end());
}

const std::set<int>& StringIds() {
  static const std::set<int> ids = Ids(
      "101-282 300-340 342-406 411 500-501 549-560 600-602 610-627 640-647 670-684 688-695 700-707 709-732 "
      "734-752 754-757 759-768 777-789 794-798 801-802 804-808 810-819 850-853 1000-1006 1025-1033 1048 "
      "1081-1096 1100-1103 1120 1125-1133 1140-1144 1167 1179-1190 1251-1259 1263 1280-1299 1400-1402 "
      "1410-1415 1429-1441 1450-1452 1500-1503 1510-1532 1540-1546 1560-1577 1588-1593 9001-9002");
  return ids;
}

// Texts the system added to the table after the screens' first ids: present
// only where a row gives them.
bool AddedStringId(int id) { return id >= 2000 && id <= 2999; }

const std::set<int>& BitmapIds() {
  static const std::set<int> ids = Ids(
      "102 104 106 108 110 112 114 116 118-123 125 146-180 185-187 190 192 194 196 198 200 202 204 206 208 210 "
      "212 214 219 221 225 227 230-231 233-237 247-248 252-260 270-271 274-276 286-288 300-303 323-325 328-374 "
      "376 378 380 382 384 386 388 390 392 394 396 398 400 402 404 406 408 410 414-510 512-514 529 533-546 548 "
      "562-564 568-574 576-602 604-606 609-610 612-621 624-629 632-633 636-645 660-664 800 1500");
  return ids;
}

struct Bitmap {
  int depth, width, height;
  respack::Recipe recipe;  // how the picture is drawn
};

// Rows whose depth and size the screens depend on.
const std::map<int, Bitmap>& PinnedBitmaps() {
  static const std::map<int, Bitmap> rows = {
      {125, {24, 240, 320, {}}}, {640, {24, 240, 320, {}}}, {119, {24, 240, 26, {}}}, {571, {24, 240, 32, {}}},
      {572, {24, 240, 80, {}}},  {610, {32, 229, 229, {}}}, {548, {32, 222, 276, {}}}, {564, {32, 6, 274, {}}},
      {574, {32, 6, 274, {}}},   {576, {1, 9, 9, {}}},      {1500, {32, 120, 120, {}}}};
  return rows;
}

struct Fail {
  std::string why;
};

[[noreturn]] void Die(const std::string& why) { throw Fail{why}; }

std::vector<std::vector<std::string>> ReadTsv(const std::string& path, size_t columns) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot read " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (f.size() != columns)
      Die(path + ":" + std::to_string(number) + ": " + std::to_string(columns) + " tab-separated columns expected");
    rows.push_back(f);
  }
  return rows;
}

int ParseId(const std::string& s, const std::string& where) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) Die(where + ": bad number '" + s + "'");
  return std::stoi(s);
}

// "\n", "\t" and "\\" escapes of the table.
std::string Unescape(const std::string& s, const std::string& where) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) Die(where + ": a backslash ends the text");
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: Die(where + ": unknown escape \\" + std::string(1, s[i]));
    }
  }
  return out;
}

std::u16string ToUtf16(const std::string& utf8, const std::string& where) {
  const std::wstring w = platform::Utf8ToWide(utf8);
  if (platform::WideToUtf8(w) != utf8) Die(where + ": text is not valid UTF-8");
  std::u16string out;
  for (wchar_t c : w) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(u);
    }
  }
  if (out.size() > 0xFFFF) Die(where + ": text too long");
  return out;
}

/* ---- Strings ------------------------------------------------------------------ */

struct StringRow {
  std::u16string zh, en;
};

std::map<int, StringRow> ReadStrings(const std::string& path) {
  std::map<int, StringRow> rows;
  for (const auto& f : ReadTsv(path, 3)) {
    const std::string where = path + ": string " + f[0];
    const int id = ParseId(f[0], where);
    if (!StringIds().count(id) && !AddedStringId(id)) Die(where + ": not an id of the string table");
    if (rows.count(id)) Die(where + ": listed twice");
    if (f[1].empty()) Die(where + ": no Chinese text");
    StringRow r{ToUtf16(Unescape(f[1], where), where), {}};
    r.en = f[2].empty() ? r.zh : ToUtf16(Unescape(f[2], where), where);
    rows[id] = r;
  }
  for (int id : StringIds())
    if (!rows.count(id)) Die(path + ": string " + std::to_string(id) + " is missing");
  return rows;
}

void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

void AddStringBlocks(platform::PackWriter& w, const std::map<int, StringRow>& rows, bool english) {
  std::map<int, std::vector<const std::u16string*>> blocks;
  for (const auto& kv : rows) {
    auto& b = blocks[kv.first / 16 + 1];
    b.resize(16, nullptr);
    b[kv.first % 16] = english ? &kv.second.en : &kv.second.zh;
  }
  for (const auto& kv : blocks) {
    std::vector<uint8_t> data;
    for (const std::u16string* s : kv.second) {
      Put16(data, s ? static_cast<uint32_t>(s->size()) : 0);
      if (s)
        for (char16_t c : *s) Put16(data, c);
    }
    w.Add(6, static_cast<WORD>(kv.first), kLanguage, std::move(data));
  }
}

/* ---- Images ------------------------------------------------------------------- */

// Columns: id, bits per pixel, width, height, picture kind, its recipe
// (key=value words), what the picture is.
std::map<int, Bitmap> ReadImages(const std::string& path) {
  std::map<int, Bitmap> rows;
  for (const auto& f : ReadTsv(path, 7)) {
    const std::string where = path + ": bitmap " + f[0];
    const int id = ParseId(f[0], where);
    if (!BitmapIds().count(id)) Die(where + ": not a bitmap id");
    if (rows.count(id)) Die(where + ": listed twice");
    Bitmap b{ParseId(f[1], where), ParseId(f[2], where), ParseId(f[3], where), {}};
    try {
      b.recipe = respack::ParseRecipe(f[4], f[5]);
    } catch (const respack::ArtError& e) {
      Die(where + ": " + e.what());
    }
    if (b.depth != 1 && b.depth != 8 && b.depth != 24 && b.depth != 32) Die(where + ": depth must be 1, 8, 24 or 32");
    if (b.width < 1 || b.height < 1 || b.width > 240 || b.height > 320) Die(where + ": size outside the screen");
    auto pin = PinnedBitmaps().find(id);
    if (pin != PinnedBitmaps().end() &&
        (pin->second.depth != b.depth || pin->second.width != b.width || pin->second.height != b.height))
      Die(where + ": must be " + std::to_string(pin->second.width) + " x " + std::to_string(pin->second.height) +
          " at " + std::to_string(pin->second.depth) + " bits");
    rows[id] = b;
  }
  for (int id : BitmapIds())
    if (!rows.count(id)) Die(path + ": bitmap " + std::to_string(id) + " is missing");
  // Counts the screens' layouts were made for.
  std::map<int, int> depths;
  std::map<std::string, int> sizes;
  for (const auto& kv : rows) {
    ++depths[kv.second.depth];
    ++sizes[std::to_string(kv.second.width) + "x" + std::to_string(kv.second.height) + "@" +
            std::to_string(kv.second.depth)];
  }
  const std::pair<int, int> wantDepth[] = {{8, 198}, {32, 144}, {24, 18}, {1, 1}};
  for (const auto& d : wantDepth)
    if (depths[d.first] != d.second)
      Die(path + ": " + std::to_string(depths[d.first]) + " bitmaps at " + std::to_string(d.first) + " bits, " +
          std::to_string(d.second) + " expected");
  const std::pair<const char*, int> wantSize[] = {
      {"32x32@8", 162}, {"78x78@32", 29}, {"75x78@32", 20}, {"80x40@8", 24}, {"48x32@8", 10}};
  for (const auto& s : wantSize)
    if (sizes[s.first] != s.second)
      Die(path + ": " + std::to_string(sizes[s.first]) + " bitmaps of " + s.first + ", " + std::to_string(s.second) +
          " expected");
  // Those sizes are used at their one depth only.
  std::map<std::string, int> anyDepth;
  for (const auto& kv : rows) ++anyDepth[std::to_string(kv.second.width) + "x" + std::to_string(kv.second.height)];
  for (const auto& s : wantSize) {
    const std::string size = std::string(s.first).substr(0, std::string(s.first).find('@'));
    if (anyDepth[size] != s.second) Die(path + ": bitmaps of " + size + " at another depth");
  }
  return rows;
}

// The 8-bit pictures' colours: exact when they are 256 or fewer, else
// rounded to fewer levels a channel until they are (anti-aliased shapes on
// a few flat colours fit after a step or two).
std::vector<uint32_t> Quantised(const std::vector<uint8_t>& px, int id) {
  for (int bits = 8; bits >= 3; --bits) {
    const int step = 1 << (8 - bits);
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    for (size_t i = 0; i < px.size(); i += 4) {
      uint32_t c = 0;
      for (int k = 2; k >= 0; --k) {
        int v = px[i + k];
        if (step > 1) v = std::min(255, (v + step / 2) / step * step);
        c = (c << 8) | static_cast<uint32_t>(v);
      }
      out.push_back(c);
      seen.insert(c);
    }
    if (seen.size() <= 256) return out;
  }
  Die("bitmap " + std::to_string(id) + ": more than 256 colours");
}

// The BITMAPINFOHEADER, colour table and bottom-up rows of a DIB at depth.
std::vector<uint8_t> Dib(const respack::Artist& artist, int id, const Bitmap& b) {
  std::vector<uint8_t> px;
  try {
    px = artist.Draw(b.recipe, b.width, b.height, b.depth == 32);
  } catch (const respack::ArtError& e) {
    Die("bitmap " + std::to_string(id) + ": " + e.what());
  }
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::map<uint32_t, int> index;
  std::vector<uint32_t> colours;  // per pixel, 8 bits
  if (b.depth == 1) palette = {0x000000, 0xFFFFFF};
  if (b.depth == 8) {
    colours = Quantised(px, id);
    for (uint32_t c : colours)
      if (index.emplace(c, static_cast<int>(palette.size())).second) palette.push_back(c);
  }
  std::vector<uint8_t> d;
  Put32(d, 40);
  Put32(d, static_cast<uint32_t>(b.width));
  Put32(d, static_cast<uint32_t>(b.height));
  Put16(d, 1);
  Put16(d, static_cast<uint32_t>(b.depth));
  Put32(d, 0);  // BI_RGB
  const size_t row = ((static_cast<size_t>(b.width) * b.depth + 31) / 32) * 4;
  Put32(d, static_cast<uint32_t>(row * b.height));
  Put32(d, 2835);  // 72 dpi
  Put32(d, 2835);
  Put32(d, static_cast<uint32_t>(palette.size()));
  Put32(d, 0);
  for (uint32_t c : palette) Put32(d, c);
  for (int y = b.height - 1; y >= 0; --y) {
    std::vector<uint8_t> line(row, 0);
    for (int x = 0; x < b.width; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * b.width + x) * 4];
      switch (b.depth) {
        case 32: {  // premultiplied, as the blend expects
          const int a = p[3];
          for (int k = 0; k < 3; ++k) line[x * 4 + k] = static_cast<uint8_t>((p[k] * a + 127) / 255);
          line[x * 4 + 3] = static_cast<uint8_t>(a);
          break;
        }
        case 24:
          for (int k = 0; k < 3; ++k) line[x * 3 + k] = p[k];
          break;
        case 8:
          line[x] = static_cast<uint8_t>(index[colours[static_cast<size_t>(y) * b.width + x]]);
          break;
        case 1:
          if ((p[0] + p[1] + p[2]) > 3 * 128) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
      }
    }
    d.insert(d.end(), line.begin(), line.end());
  }
  return d;
}

void AppendPng(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) Die("cannot write " + tmp);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    Die("cannot write " + path);
  }
}

/* ---- Map symbols -------------------------------------------------------------- */

// The waypoint symbols as the map draws them: the program's icon groups
// (navigation/control/CIconManage.cpp), each a folder of "\APP\icon" whose
// picture n (n.png, from 1) is the group's n-th symbol, drawn from the same
// row of images.tsv as the symbol picker's tile, at one size for the map.
struct SymbolGroup {
  const char* folder;
  const char* ids;  // resource ids in index order, as ranges "a-b"
};
constexpr SymbolGroup kSymbolGroups[] = {
    {"Traffic", "323-325 330-344"}, {"Symbol", "345-368"},    {"POI", "369-373 414-432"},
    {"OutDoor", "433-456"},         {"Navigation", "457-480"}, {"Navaid", "481-498"},
    {"Flag", "499-510"},            {"City", "512-514 529 533-546"}};
constexpr int kMapSymbolSize = 20;  // beside the map's own 16- and 24-pixel icons

// An RGBA PNG of straight B, G, R, A rows.
std::vector<uint8_t> EncodePng(std::vector<uint8_t> px, int w, int h, const std::string& what) {
  // stb wants R, G, B, A.
  for (size_t i = 0; i < px.size(); i += 4) std::swap(px[i], px[i + 2]);
  std::vector<uint8_t> out;
  if (!stbi_write_png_to_func(AppendPng, &out, w, h, 4, px.data(), w * 4)) Die(what + ": cannot encode");
  return out;
}

void MapIcons(const respack::Artist& artist, const std::map<int, Bitmap>& bitmaps, const std::string& dir) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) Die("cannot make " + dir);
  for (const SymbolGroup& g : kSymbolGroups) {
    const std::string folder = dir + "/" + g.folder;
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) Die("cannot make " + folder);
    int n = 0;
    for (int id : IdList(g.ids)) {
      // Clear corners all round on the map, whatever the picker needs.
      respack::Recipe recipe = bitmaps.at(id).recipe;
      recipe.args.erase("square");
      const std::string what = "map symbol " + std::string(g.folder) + "/" + std::to_string(++n) +
                               " (bitmap " + std::to_string(id) + ")";
      std::vector<uint8_t> px;
      try {
        px = artist.Draw(recipe, kMapSymbolSize, kMapSymbolSize, true);
      } catch (const respack::ArtError& e) {
        Die(what + ": " + e.what());
      }
      WriteFile(folder + "/" + std::to_string(n) + ".png",
                EncodePng(std::move(px), kMapSymbolSize, kMapSymbolSize, what));
    }
  }
}

// "PNG" 630–639: 630 and 631 the compass calibration's two pictures
// (turn flat, turn upright), 632–639 the busy animation's frames 1 to 8.
std::vector<uint8_t> Png(const respack::Artist& artist, int id) {
  const bool busy = id >= 632;
  const int w = busy ? 70 : 240, h = busy ? 70 + (id % 2) : 200;
  return EncodePng(busy ? artist.BusyFrame(id - 631, w, h) : artist.Calibration(id - 630, w, h), w, h,
                   "PNG " + std::to_string(id));
}

int Run(int argc, char** argv) {
  const char* const usage =
      "usage: respack --strings FILE --images FILE --out-dir DIR | --images FILE --map-icons DIR";
  std::string strings, images, outDir, mapIcons;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "--strings") strings = argv[++i];
    else if (i + 1 < argc && a == "--images") images = argv[++i];
    else if (i + 1 < argc && a == "--out-dir") outDir = argv[++i];
    else if (i + 1 < argc && a == "--map-icons") mapIcons = argv[++i];
    else Die(usage);
  }
  if (images.empty() ||
      (mapIcons.empty() ? strings.empty() || outDir.empty() : !strings.empty() || !outDir.empty()))
    Die(usage);
  // The texts first, so that a table's first fault is named as before.
  const std::map<int, StringRow> text = mapIcons.empty() ? ReadStrings(strings) : std::map<int, StringRow>();
  const std::map<int, Bitmap> bitmaps = ReadImages(images);
  std::unique_ptr<respack::Artist> artist;
  try {
    artist.reset(new respack::Artist());
  } catch (const respack::ArtError& e) {
    Die(e.what());
  }
  if (!mapIcons.empty()) {
    MapIcons(*artist, bitmaps, mapIcons);
    return 0;
  }
  std::vector<std::pair<int, std::vector<uint8_t>>> dibs, pngs;
  for (const auto& kv : bitmaps) dibs.emplace_back(kv.first, Dib(*artist, kv.first, kv.second));
  for (int id = 630; id <= 639; ++id) pngs.emplace_back(id, Png(*artist, id));
  for (bool english : {false, true}) {
    platform::PackWriter w;
    for (const auto& d : dibs) w.Add(2, static_cast<WORD>(d.first), kLanguage, d.second);
    for (const auto& p : pngs) w.AddNamed(L"PNG", static_cast<WORD>(p.first), kLanguage, p.second);
    AddStringBlocks(w, text, english);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!w.Build(bytes, error)) Die(error);
    WriteFile(outDir + (english ? "/RespackEn.rpk" : "/Respack.rpk"), bytes);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Fail& f) {
    std::fprintf(stderr, "respack: %s\n", f.why.c_str());
    return 1;
  }
}
