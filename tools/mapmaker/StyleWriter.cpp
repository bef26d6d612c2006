/*
 * Turns the JSON style rules into the style file's XML text and, from the same checked values,
 * into a JSON expansion of what each layer ends up with. LoadStyleRules parses the rules;
 * WriteStyleFile walks them in the order scale, day, detail, because the pen widths and show
 * levels are checked against the scale count. A last pass confirms that each needed layer id was
 * covered. A failed check throws BuildError, so a caller gets a complete StyleFile or none.
 * StyleReadme later turns the expansion into README text and relies on its array positions.
 */
#include "StyleWriter.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "Model.h"

namespace mapmaker {
namespace {

constexpr int kMaxScales = 50;
constexpr int kLevels = 8;  // data levels of a style

// Layer ids per display map (first, last), as the engine creates them.
bool LayerIdsOf(int map, int& first, int& last) {
  // Indexed by display map. Maps 0 to 3 take ids 1..127 and map 4 takes 0..9, so id 0 is valid on
  // map 4 alone.
  static const int ids[5][2] = {{1, 127}, {1, 127}, {1, 127}, {1, 127}, {0, 9}};
  if (map < 0 || map > 4) return false;
  first = ids[map][0];
  last = ids[map][1];
  return true;
}

[[noreturn]] void Fail(const std::string& what) { throw BuildError("style.json: " + what); }

void CheckName(const std::string& name) {
  // The name is pasted unescaped between angle brackets as an element tag, so spaces, quotes and
  // markup characters must be refused here.
  if (name.empty() || name.size() > 32) Fail("element name \"" + name + "\" must have 1 to 32 characters");
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') Fail("element name \"" + name + "\" is not a plain name");
}

uint32_t Colour(const nlohmann::json& v, const std::string& where) {
  if (!v.is_string()) Fail(where + ": a colour is a string \"0x00BBGGRR\"");
  const std::string s = v.get<std::string>();
  char* end = nullptr;
  // Base 16 accepts the text with or without the 0x prefix, so "0x0000FF" gives 255. A non-null
  // *end means unread characters remain. Negative or overflowing text comes back as a huge value
  // and fails the upper bound.
  const unsigned long long c = std::strtoull(s.c_str(), &end, 16);
  if (s.empty() || *end || c > 0xFFFFFF) Fail(where + ": colour " + s + " is not 0x00BBGGRR");
  return static_cast<uint32_t>(c);
}

int Int(const nlohmann::json& v, int lo, int hi, const std::string& where) {
  // The type is tested first, so 3.0 is refused although its value is whole. The range is compared
  // as long long, before the value is narrowed to int.
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
    Fail(where + " must be an integer " + std::to_string(lo) + ".." + std::to_string(hi));
  return v.get<int>();
}

// "n" or "n*m" within the display map's ids.
std::pair<int, int> Ids(const nlohmann::json& v, int map, const std::string& where) {
  if (!v.is_string()) Fail(where + ": ids are a string \"n\" or \"n*m\"");
  const std::string s = v.get<std::string>();
  int a = -1, b = -1, n = 0;
  // %n stores how many characters were consumed and does not count in sscanf's result. Comparing
  // it with the length refuses trailing text: "5*9x" matches two numbers but n is 3 against a size
  // of 4, and the second pattern stops after one character.
  if (std::sscanf(s.c_str(), "%d*%d%n", &a, &b, &n) == 2 && n == static_cast<int>(s.size())) {
  } else if (std::sscanf(s.c_str(), "%d%n", &a, &n) == 1 && n == static_cast<int>(s.size())) {
    b = a;
  } else {
    Fail(where + ": ids \"" + s + "\" are not n or n*m");
  }
  int first, last;
  if (!LayerIdsOf(map, first, last)) Fail(where + ": display map " + std::to_string(map) + " is not 0..4");
  // Both bounds depend on the display map: "1*20" passes on map 0 and fails on map 4. A reversed
  // range such as "9*5" is refused too, since the loops over a..b would silently do nothing.
  if (a < first || b > last || a > b)
    Fail(where + ": ids " + s + " outside " + std::to_string(first) + ".." + std::to_string(last) + " of display map " +
         std::to_string(map));
  return {a, b};
}

// Shortest decimal text that reads back as the same double.
std::string Decimal(double v) {
  char buf[40];
  // Tries rising precision until the text reads back equal; 17 significant digits are enough for a
  // double. Text with an exponent is passed over: 5000 gives "5e+03" at one digit, which reads
  // back right, but the loop goes on to "5000" at four.
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof(buf), "%.*g", p, v);
    if (std::strtod(buf, nullptr) == v && !std::strchr(buf, 'e')) break;
  }
  return buf;
}

std::string HexText(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%06X", v);
  return buf;
}

}  // namespace

nlohmann::json LoadStyleRules(const std::string& rulesDir) {
  const std::string path = rulesDir + "/style.json";
  std::ifstream in(path);
  if (!in) throw BuildError("cannot read " + path);
  try {
    // Parser errors are rethrown as BuildError with the path in front, so callers handle an
    // unreadable file and a malformed one the same way.
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw BuildError(path + ": " + e.what());
  }
}

StyleFile WriteStyleFile(const nlohmann::json& rules, const std::set<int>& usedLayerIds) {
  if (!rules.is_object()) Fail("not an object");
  // x collects the XML and out the expansion. Both are filled from the same local values, so a
  // change to one must be made in the other or the two will disagree.
  std::string x = "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<MapConfig>\n";
  nlohmann::json out;

  // Scale table.
  const nlohmann::json& scale = rules.value("scale", nlohmann::json());
  // A missing key yields a null value, which fails is_array, so absent and mistyped entries share
  // one message. The same pattern is used for the other sections below.
  if (!scale.is_array() || scale.empty() || scale.size() > kMaxScales) Fail("\"scale\" must list 1 to 50 values");
  const int levels = static_cast<int>(scale.size());
  std::string values;
  out["scale"] = nlohmann::json::array();
  for (auto& v : scale) {
    // The upper limit stays just below the largest 32-bit float, about 3.4e38.
    if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > 3.0e38) Fail("scale values must be positive");
    values += (values.empty() ? "" : ",") + Decimal(v.get<double>());
    out["scale"].push_back(v.get<double>());
  }
  x += " <Scale Count=\"" + std::to_string(levels) + "\" Values=\"" + values + "\"/>\n";

  // Day element: one group per display map, entries in rule order.
  const nlohmann::json& day = rules.value("day", nlohmann::json());
  if (!day.is_object()) Fail("\"day\" is missing");
  const std::string dayName = day.value("name", "");
  CheckName(dayName);
  const uint32_t background = Colour(day.value("background", nlohmann::json()), "day background");
  out["day"] = {{"name", dayName}, {"background", background}, {"maps", nlohmann::json::object()}};
  // Ordered maps make the output independent of the order in which rules first name a display map:
  // groups come out by rising map number, with the entries inside them in rule order.
  std::map<int, std::string> groups;
  // Filled id by id, so a later rule replaces an earlier one: "1*10" followed by "5" leaves id 5
  // with the second style. The XML text keeps both entries in that order.
  std::map<int, std::map<int, nlohmann::json>> dayStyles;  // map → id → style
  for (auto& l : day.value("layers", nlohmann::json::array())) {
    // The "?" only serves the error text. A layer without ids is caught further down, where the
    // ids are read as a string.
    const std::string where = "day layer " + l.value("ids", std::string("?"));
    const nlohmann::json& pen = l.value("pen", nlohmann::json());
    const nlohmann::json& font = l.value("font", nlohmann::json());
    if (!pen.is_object() || !font.is_object()) Fail(where + ": pen and font are required");
    const nlohmann::json& widths = pen.value("widths", nlohmann::json());
    // Each scale level has its own width, so the pen must list exactly as many as the scale table
    // has values.
    if (!widths.is_array() || static_cast<int>(widths.size()) != levels)
      Fail(where + ": the pen has " + std::to_string(widths.size()) + " widths for " + std::to_string(levels) +
           " scale levels");
    std::vector<int> w;
    std::string wText;
    for (auto& v : widths) {
      w.push_back(Int(v, 0, 255, where + " width"));
      wText += (wText.empty() ? "" : ",") + std::to_string(w.back());
    }
    const uint32_t border = Colour(pen.value("border", nlohmann::json()), where + " border");
    const uint32_t line = Colour(pen.value("line", nlohmann::json()), where + " line");
    const int penStyle = Int(pen.value("style", nlohmann::json()), 0, 255, where + " pen style");
    const uint32_t fill = Colour(l.value("brush", nlohmann::json()), where + " brush");
    const uint32_t text = Colour(font.value("text", nlohmann::json()), where + " text");
    const uint32_t outline = Colour(font.value("outline", nlohmann::json()), where + " outline");
    const int size = Int(font.value("size", nlohmann::json()), 0, 255, where + " font size");
    const int fontStyle = Int(font.value("style", nlohmann::json()), 0, 0x7FFFFFFF, where + " font style");
    // Pen and font are plain arrays whose positions carry the meaning: pen is border, line,
    // widths, style; font is text, outline, size, style. StyleReadme reads them by index, so a
    // reordering here must be repeated there.
    const nlohmann::json style = {{"pen", {border, line, w, penStyle}}, {"brush", fill}, {"font", {text, outline, size, fontStyle}}};
    // WidthCount is the level count as two hex digits: HexText pads to six and substr(4) keeps the
    // last two, so 16 levels give "000010" and then "10". The limit of 50 scales (hex 32) keeps
    // this within two digits.
    const std::string entry = "   <Layer Id=\"" + l["ids"].get<std::string>() + "\">\n    <Pen BorderColor=\"" +
                              HexText(border) + "\" LineColor=\"" + HexText(line) + "\" WidthCount=\"" +
                              HexText(static_cast<uint32_t>(levels)).substr(4) + "\" Widths=\"" + wText +
                              "\" Style=\"" + std::to_string(penStyle) + "\"/>\n    <Brush FillColor=\"" +
                              HexText(fill) + "\"/>\n    <Font TextColor=\"" + HexText(text) + "\" OutlineColor=\"" +
                              HexText(outline) + "\" Size=\"" + std::to_string(size) + "\" Style=\"" +
                              std::to_string(fontStyle) + "\"/>\n   </Layer>\n";
    const nlohmann::json& maps = l.value("maps", nlohmann::json());
    if (!maps.is_array() || maps.empty()) Fail(where + ": \"maps\" lists the display maps it is drawn in");
    for (auto& m : maps) {
      const int map = Int(m, 0, 4, where + " display map");
      // The ids are checked again for each listed map because the valid range differs between
      // maps. The same entry text is then appended to each of those groups.
      const auto [a, b] = Ids(l["ids"], map, where);
      groups[map] += entry;
      for (int id = a; id <= b; ++id) dayStyles[map][id] = style;
    }
  }
  // Map 0 must have a group of its own; the coverage check at the end looks at map 0 only.
  if (!groups.count(0)) Fail("the day element has no group for display map 0");
  x += " <" + dayName + " BackColor=\"" + HexText(background) + "\">\n";
  for (auto& [map, entries] : groups) x += "  <Map DspMap=\"" + std::to_string(map) + "\">\n" + entries + "  </Map>\n";
  x += " </" + dayName + ">\n";
  for (auto& [map, ids] : dayStyles) {
    nlohmann::json list = nlohmann::json::array();
    // Ids are visited in rising order, which Runs depends on when it joins neighbours into ranges.
    for (auto& [id, style] : ids) {
      nlohmann::json s = style;
      s["id"] = id;
      list.push_back(s);
    }
    out["day"]["maps"][std::to_string(map)] = list;
  }

  // Detail elements: entries in rule order; the expansion applies them as
  // the reader does (a data level changes that level only).
  const nlohmann::json& details = rules.value("detail", nlohmann::json());
  if (!details.is_object() || details.empty()) Fail("\"detail\" is missing");
  out["detail"] = nlohmann::json::object();
  // Keyed by element name, display map and layer id; the vector then has one {gStart, gEnd,
  // aStart, aEnd} per data level.
  std::map<std::string, std::map<int, std::map<int, std::vector<std::array<int, 4>>>>> shown;
  for (auto& [name, entries] : details.items()) {
    CheckName(name);
    std::map<int, std::string> dGroups;
    auto& state = shown[name];
    for (auto& e : entries) {
      const std::string where = name + " entry " + e.value("ids", std::string("?"));
      const int map = Int(e.value("map", nlohmann::json()), 0, 4, where + " display map");
      const auto [a, b] = Ids(e.value("ids", nlohmann::json()), map, where);
      const nlohmann::json& lv = e.value("levels", nlohmann::json());
      if (!lv.is_array() || lv.size() != 4) Fail(where + ": levels are [gStart, gEnd, aStart, aEnd]");
      std::array<int, 4> r;
      for (int i = 0; i < 4; ++i) r[i] = Int(lv[i], 0, levels, where + " level");
      // Checks the geometry pair at i = 0 and the annotation pair at i = 2 separately. [1, 5, 0,
      // 0] passes and hides the annotation; [0, 3, 1, 1] fails because a start of 0 is allowed
      // only with an end of 0, and [4, 2, 1, 1] fails because it runs backwards.
      for (int i = 0; i < 4; i += 2)
        if (!(r[i] == 0 && r[i + 1] == 0) && !(r[i] >= 1 && r[i] <= r[i + 1]))
          Fail(where + ": a show range is 1-based start <= end, or 0..0 to hide");
      // -1 stands for an entry without a data level: it writes no DataLevel attribute and sets all
      // eight levels.
      int dataLevel = -1;
      std::string dl;
      if (e.contains("dataLevel")) {
        dataLevel = Int(e["dataLevel"], 0, kLevels - 1, where + " data level");
        dl = " DataLevel=\"" + std::to_string(dataLevel) + "\"";
      }
      dGroups[map] += "   <Layer LayerID=\"" + e["ids"].get<std::string>() + "\"" + dl + " GStart=\"" +
                      std::to_string(r[0]) + "\" GEnd=\"" + std::to_string(r[1]) + "\" AStart=\"" +
                      std::to_string(r[2]) + "\" AEnd=\"" + std::to_string(r[3]) + "\"/>\n";
      for (int id = a; id <= b; ++id) {
        auto& per = state[map][id];
        // An id seen for the first time starts hidden at every data level. If rules name it only
        // with data level 3, the other seven stay at 0..0.
        if (per.empty()) per.assign(kLevels, {0, 0, 0, 0});
        // Rule order matters: an entry for data level 2 followed by a general entry for the same
        // id loses its level-2 values, while the reverse order keeps them.
        for (int d = 0; d < kLevels; ++d)
          if (dataLevel < 0 || d == dataLevel) per[d] = r;
      }
    }
    x += " <" + name + ">\n";
    for (auto& [map, text] : dGroups) x += "  <Map DspMap=\"" + std::to_string(map) + "\">\n" + text + "  </Map>\n";
    x += " </" + name + ">\n";
    nlohmann::json maps = nlohmann::json::object();
    for (auto& [map, ids] : state) {
      nlohmann::json list = nlohmann::json::array();
      for (auto& [id, per] : ids) list.push_back({{"id", id}, {"levels", per}});
      maps[std::to_string(map)] = list;
    }
    out["detail"][name] = maps;
  }
  x += "</MapConfig>\n";

  // Every layer the data or the rules name is styled and placed everywhere.
  std::set<int> needed = usedLayerIds;
  const nlohmann::json layerTable = rules.value("layers", nlohmann::json::object());
  for (auto& [ids, what] : layerTable.items()) {
    const auto [a, b] = Ids(nlohmann::json(ids), 0, "layer table (" + what.dump() + ")");
    for (int id = a; id <= b; ++id) needed.insert(id);
  }
  for (int id : needed) {
    // operator[] creates an empty inner map when map 0 was never named, so its count is 0 and the
    // layer is reported. This is harmless to the result, since the expansion has already been
    // copied into out.
    if (!dayStyles[0].count(id)) Fail("layer " + std::to_string(id) + " has no entry in the day element");
    for (auto& [name, state] : shown)
      if (!state[0].count(id)) Fail("layer " + std::to_string(id) + " has no entry in " + name);
  }
  return {Bytes(x.begin(), x.end()), out};
}

}  // namespace mapmaker

namespace mapmaker {
namespace {

// "a" or "a-b" runs of consecutive ids whose `key` values are equal.
template <class Key>
std::vector<std::pair<std::string, nlohmann::json>> Runs(const nlohmann::json& list, Key key) {
  std::vector<std::pair<std::string, nlohmann::json>> runs;
  // A first of -1 means that no run is open, so the first flush and the flush of an empty list add
  // nothing.
  int first = -1, last = -1;
  nlohmann::json value;
  auto flush = [&] {
    if (first >= 0)
      runs.push_back({first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last), value});
  };
  for (auto& e : list) {
    const int id = e["id"].get<int>();
    nlohmann::json v = key(e);
    // A run grows only while ids are consecutive and values equal, which needs a list sorted by
    // id. Ids 1, 2, 3 and 7 with one shared value give "1-3" and "7".
    if (first >= 0 && id == last + 1 && v == value) {
      last = id;
      continue;
    }
    flush();
    first = last = id;
    value = v;
  }
  // The last run has no successor to close it, so it is written out here.
  flush();
  return runs;
}

std::string Hex6(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%06X", v);
  return buf;
}

}  // namespace

std::string StyleReadme(const nlohmann::json& e) {
  // Without a day element there is nothing to describe and the section is left empty. Beyond this
  // test the layout built by WriteStyleFile is taken for granted.
  if (!e.is_object() || !e.contains("day")) return "";
  std::string s = "- `style.json`: the style file mapcfg.dat.  Scale table (" + std::to_string(e["scale"].size()) +
                  " levels, level 1 first):";
  for (auto& v : e["scale"]) s += " " + v.dump();
  s += ".\n  Day element \"" + e["day"]["name"].get<std::string>() + "\", background " +
       Hex6(e["day"]["background"].get<uint32_t>()) + "; per display map and layer ids: pen border/line colour, widths " +
       "per level, style; brush; font text/outline colour, size, style:\n";
  // The key packs pen, brush and font into one array, so v[0] is the pen, v[1] the brush and v[2]
  // the font; v[0][2] is thus the list of widths. Layers are joined only when all three parts
  // agree.
  for (auto& [map, list] : e["day"]["maps"].items())
    for (auto& [ids, v] : Runs(list, [](const nlohmann::json& x) { return nlohmann::json{x["pen"], x["brush"], x["font"]}; })) {
      std::string widths;
      for (auto& w : v[0][2]) widths += (widths.empty() ? "" : ",") + w.dump();
      // Ids are not negative, so a '-' can only come from a range and selects the plural.
      s += "  - map " + map + (ids.find('-') == std::string::npos ? " layer " : " layers ") + ids + ": pen " + Hex6(v[0][0].get<uint32_t>()) + "/" +
           Hex6(v[0][1].get<uint32_t>()) + " widths " + widths + " style " + v[0][3].dump() + "; brush " +
           Hex6(v[1].get<uint32_t>()) + "; font " + Hex6(v[2][0].get<uint32_t>()) + "/" + Hex6(v[2][1].get<uint32_t>()) +
           " size " + v[2][2].dump() + " style " + v[2][3].dump() + "\n";
    }
  s += "  Show levels [geometry start, end, annotation start, end] per data level 0-7 (0..0 hides):\n";
  for (auto& [name, maps] : e["detail"].items()) {
    s += "  - " + name + ":\n";
    for (auto& [map, list] : maps.items())
      for (auto& [ids, v] : Runs(list, [](const nlohmann::json& x) { return x["levels"]; })) {
        // When all eight data levels hold the same four numbers they are printed once; otherwise
        // the whole list of eight is dumped.
        bool same = true;
        for (auto& r : v) same &= r == v[0];
        s += "    - map " + map + (ids.find('-') == std::string::npos ? " layer " : " layers ") + ids + ": " + (same ? v[0].dump() + " at every data level" : v.dump()) + "\n";
      }
  }
  return s;
}

}  // namespace mapmaker
