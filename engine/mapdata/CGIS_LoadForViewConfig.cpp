/*
 * CGIS_LoadForViewConfig.cpp — see sde/CGIS_LoadForViewConfig.h.
 */
#include "sde/CGIS_LoadForViewConfig.h"

#include <rapidxml/rapidxml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mapdata/MapDataUtil.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMFile.h"
#include "sde/CMapDataMng.h"
#include "platform/XmlNesting.h"

namespace sde {

namespace {

// Loads a display style from an XML file and passes it on to the owner's map setting. LoadFile
// fetches the text with LoadTextFile, checks how deep it nests, parses it in place and applies up
// to three parts in order: the scale table, the day element with its pens, brushes and fonts, and
// the detail element with its level ranges. The caller names the last two, and an unusable name
// skips its part. The scale table stays in the object, and GetScaleCount and GetMapScale install a
// default one if there is none yet.
typedef rapidxml::xml_node<char> Node;
typedef rapidxml::xml_attribute<char> Attr;

const int kStyleSlot = 42;
const size_t kMaxNameLength = 32;
/* Style files are some hundred kilobytes at most. */
const unsigned long kMaxFileSize = 16ul << 20;
/* The format nests five elements deep; RapidXml recurses per level. */
const int kMaxDepth = 64;
// Limits how many widths CharToU8 writes into pen.byWidth, so it must not exceed the length of
// that array.
const int kMaxWidths = 50;

const float kDefaultScales[CGIS_LoadForViewConfig::kDefaultScaleCount] = {
    0.4f, 0.6f, 1,   1.6f, 2.4f, 4,    6,    10,   16,   24,    40,    60,
    100,  160,  240, 400,  600,  1000, 1600, 2400, 4000, 6000, 10000, 16000};

/* Set by the first style load of an engine run. */
bool s_bScaleRead = false;

/* Base-10 integer of a text, saturated to 0..max; not a number: 0. */
unsigned long Dec(const char* text, unsigned long max) {
  if (!text) return 0;
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  // Negative numbers, zero and text without leading digits all end as 0. With a max of 255, "300"
  // gives 255, "-5" gives 0 and "12abc" gives 12.
  if (v <= 0) return 0;
  return static_cast<unsigned long long>(v) > max ? max : static_cast<unsigned long>(v);
}

/* Base-16 integer of a text, saturated to 0..0xFFFFFFFF. */
unsigned long Hex(const char* text, unsigned long max = 0xFFFFFFFFul) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  // strtoull accepts a minus sign and wraps the value, which would turn -1 into a huge number, so
  // negative text becomes 0 here.
  if (*text == '-') return 0;
  // Base 16 takes the digits with or without a leading 0x.
  const unsigned long long v = std::strtoull(text, nullptr, 16);
  return v > max ? max : static_cast<unsigned long>(v);
}

/* Splits a comma list and hands each piece to `take` until it has had
 * `capacity` pieces (further pieces are ignored); the number taken. */
template <class Take>
int ForEachPiece(const char* text, int capacity, Take take) {
  if (!text || capacity <= 0) return 0;
  int n = 0;
  const char* p = text;
  while (n < capacity) {
    const char* comma = std::strchr(p, ',');
    char piece[64];
    const size_t len = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
    // A piece of more than 63 characters is cut rather than refused, and the scan still continues
    // after its comma. Empty pieces are handed on too: "1,,3" makes three calls, the second with
    // an empty text.
    const size_t keep = len < sizeof(piece) - 1 ? len : sizeof(piece) - 1;
    std::memcpy(piece, p, keep);
    piece[keep] = 0;
    // A refused piece is not counted and ends the list.
    if (!take(n, piece)) break;
    ++n;
    if (!comma) break;
    p = comma + 1;
  }
  return n;
}

/* Widths of a pen: decimal bytes. */
int CharToU8(const char* text, unsigned char* out, int capacity) {
  // A piece that is not a number becomes 0 instead of ending the list, so the later widths keep
  // their positions.
  return ForEachPiece(text, capacity, [out](int i, const char* piece) {
    out[i] = static_cast<unsigned char>(Dec(piece, 255));
    return true;
  });
}

/* Scale values: positive finite numbers; the list ends at the first piece
 * that is not one. */
int CharToFloat(const char* text, float* out, int capacity) {
  return ForEachPiece(text, capacity, [out](int i, const char* piece) {
    char* end = nullptr;
    const double v = std::strtod(piece, &end);
    // The upper limit lies just below the largest float, about 3.4e38, so the cast cannot
    // overflow.
    if (end == piece || !std::isfinite(v) || v <= 0 || v > 3.0e38) return false;
    out[i] = static_cast<float>(v);
    return true;
  });
}

const char* Value(const Attr* a) { return a ? a->value() : nullptr; }

/* The n-th child element (0-based), or null. */
Node* ChildAt(Node* parent, int n) {
  // Nodes that are not elements, such as text between the tags, are passed over without counting,
  // since n goes down only for elements.
  Node* c = parent->first_node();
  while (c && (c->type() != rapidxml::node_element || n-- > 0)) c = c->next_sibling();
  return c;
}

/* "n" or "n*m" into the display map's ids; false when none of them is an
 * id of the display map. */
bool LayerRange(const char* text, int dspMap, int& first, int& last) {
  // Clamps each end to the ids of the display map. With ids 10 to 20, "5*12" gives 10 to 12, while
  // "7" gives 10 to 7 and so returns false.
  int lo, hi;
  if (!GetDspMapLayerIds(dspMap, lo, hi)) return false;
  const unsigned long a = Dec(text, 0x7FFFFFFF);
  const char* star = std::strchr(text, '*');
  const unsigned long b = star ? Dec(star + 1, 0x7FFFFFFF) : a;
  first = a < static_cast<unsigned long>(lo) ? lo : static_cast<int>(a);
  last = b > static_cast<unsigned long>(hi) ? hi : static_cast<int>(b);
  return first <= last;
}

/* A named element of the root: 1..32 characters. */
bool UsableName(const char* name) {
  if (!name) return false;
  // Looking at 33 characters is enough to tell that a name is too long.
  const size_t n = strnlen(name, kMaxNameLength + 1);
  return n >= 1 && n <= kMaxNameLength;
}

}  // namespace

// Fills bytes with the file's content plus a closing zero, which the XML parser needs to find the
// end. The vector is emptied first, so nothing of an earlier load remains after a failure.
int LoadTextFile(vector<unsigned char>& bytes, const char* path) {
  bytes = vector<unsigned char>();
  bytes.set_step(8);
  if (!path) return 0;
  CMFile file;
  if (!file.Open(path)) return 0;
  const unsigned long size = file.GetFileLength();
  // A file above the limit is reported as damaged and never read into memory.
  if (size > kMaxFileSize) {
    ReportDamagedMapFile(path);
    return 0;
  }
  unsigned char* buffer = static_cast<unsigned char*>(EngineHeapAlloc(size + 1));
  if (!buffer) return 0;
  const bool read = file.ReadFile(0, buffer, size) == size;
  buffer[size] = 0;
  if (read) bytes = vector<unsigned char>(buffer, buffer + size + 1);
  EngineHeapFree(buffer);
  // Success also requires the copy to have its full size, terminator included, not only a complete
  // read.
  return read && bytes.size() == size + 1 ? 1 : 0;
}

CGIS_LoadForViewConfig::CGIS_LoadForViewConfig(CMapDataMng* owner)
    : m_pOwner(owner), m_nScaleCount(0), m_pScales(nullptr), m_nBkColor(kDefaultBkColor) {}

CGIS_LoadForViewConfig::~CGIS_LoadForViewConfig() {
  EngineHeapFree(m_pScales);
  // The loader lives as long as the engine run; a restarted engine reads
  // the scale table of its first style file again.
  s_bScaleRead = false;
}

// Can be null; the day and detail methods then still check the elements they walk through but pass
// no settings on.
CGIS_MapSetting* CGIS_LoadForViewConfig::Setting() const { return m_pOwner ? m_pOwner->GetMapSetting() : nullptr; }

int CGIS_LoadForViewConfig::SetMapDisplayStyleXML(const char* dayName, const char* detailName, EnSysErrorCode& error) {
  const char* path = m_pOwner ? m_pOwner->GetMapPath(kStyleSlot) : nullptr;
  if (!path || !*path) {
    error = EN_ERR_FILE;
    return 0;
  }
  return LoadFile(path, dayName, detailName, error);
}

// Runs the same load as SetMapDisplayStyleXML on a path given by the caller; a missing path is
// reported as EN_ERR_NONAME here.
int CGIS_LoadForViewConfig::SetMapCfgByPath(const char* path, const char* dayName, const char* detailName,
                                            EnSysErrorCode& error) {
  if (!path || !*path) {
    error = EN_ERR_NONAME;
    return 0;
  }
  return LoadFile(path, dayName, detailName, error);
}

int CGIS_LoadForViewConfig::LoadFile(const char* path, const char* dayName, const char* detailName,
                                     EnSysErrorCode& error) {
  vector<unsigned char> text;
  if (!LoadTextFile(text, path)) {
    error = EN_ERR_FILE;
    return 0;
  }
  char* xml = reinterpret_cast<char*>(text.data());
  // The depth has to be checked before parsing: a stack used up by the parser's recursion would
  // not arrive as an exception that could be caught below.
  if (!platform::XmlNestingWithin(xml, kMaxDepth)) {
    error = EN_ERR_FILETAG;
    ReportDamagedMapFile(path);
    return 0;
  }
  // A RapidXml document carries its first memory pool inside itself, 64 KB by default, which is a
  // lot for a thread's stack.
  rapidxml::xml_document<char>* doc = new (std::nothrow) rapidxml::xml_document<char>();
  if (!doc) {
    error = EN_ERR_MEMORY;
    return 0;
  }
  int result = 0;
  try {
    // The parser writes terminators into the buffer, and its nodes point into it. The text must
    // therefore outlive the document, and the buffer cannot be parsed a second time.
    doc->parse<0>(xml);
    Node* root = doc->first_node();
    if (!root) {
      error = EN_ERR_FILETAG;
      ReportDamagedMapFile(path);
    } else {
      if (!s_bScaleRead) {
        InitMapScaleXML(root, "Scale", error);  // a missing table does not stop the load
        // Set whether or not a table was found, so only the first file of a run that parses to a
        // root element is asked for scales.
        s_bScaleRead = true;
      }
      result = 1;
      if (UsableName(dayName)) result = InitMapDayXML(root, dayName, error);
      // The detail part is applied only after the day part has succeeded or been skipped. Settings
      // already passed on before a failure stay in force.
      if (result && UsableName(detailName)) result = InitMapDetailXML(root, detailName, error);
    }
  } catch (const rapidxml::parse_error&) {
    // Cut short or not XML: the file is named to the user.
    error = EN_ERR_FILETAG;
    ReportDamagedMapFile(path);
    result = 0;
  } catch (const std::bad_alloc&) {
    error = EN_ERR_MEMORY;
    result = 0;
  }
  delete doc;
  return result;
}

int CGIS_LoadForViewConfig::InitMapScaleXML(Node* root, const char* name, EnSysErrorCode& error) {
  // A table that is already there, be it the default one or one given to SetMapScale, is kept.
  if (m_pScales) return 1;
  Node* scale = root->first_node(name);
  if (!scale) {
    error = EN_ERR_STYLE;
    return 0;
  }
  // The attributes are taken by position: the count first, then the list. The count is only an
  // upper limit, so a count of 5 with three values gives three scales.
  const Attr* count = scale->first_attribute();
  const Attr* list = count ? count->next_attribute() : nullptr;
  const int want = static_cast<int>(Dec(Value(count), 255));
  float values[kMaxScales];
  const int n = list ? CharToFloat(list->value(), values, want < kMaxScales ? want : kMaxScales) : 0;
  if (n == 0) return 1;  // the getters install the default table
  SetMapScale(static_cast<unsigned char>(n), values);
  return m_pScales ? 1 : 0;
}

// Applies one named day element: its first attribute is the background colour, its children are
// groups for one display map each, and their children are the layer entries. Attributes are read
// by position, so their order in the file matters and their names do not. An incomplete entry
// stops the load, but the entries before it have already been applied.
int CGIS_LoadForViewConfig::InitMapDayXML(Node* root, const char* name, EnSysErrorCode& error) {
  if (!root || !name) {
    error = EN_ERR_NONAME;
    return 0;
  }
  Node* day = root->first_node(name);
  if (!day || !day->first_attribute()) {
    error = EN_ERR_STYLE;
    return 0;
  }
  m_nBkColor = Hex(day->first_attribute()->value());
  CGIS_MapSetting* setting = Setting();
  for (Node* group = day->first_node(); group; group = group->next_sibling()) {
    if (group->type() != rapidxml::node_element) continue;
    if (!group->first_attribute()) {
      error = EN_ERR_STYLE;
      return 0;
    }
    const int dspMap = static_cast<int>(Dec(group->first_attribute()->value(), 255));
    if (setting) setting->SetDspMap(dspMap);
    for (Node* entry = group->first_node(); entry; entry = entry->next_sibling()) {
      if (entry->type() != rapidxml::node_element) continue;
      // The three children must stand in the order pen, brush, font; their element names are not
      // looked at.
      Node* penNode = ChildAt(entry, 0);
      Node* brushNode = ChildAt(entry, 1);
      Node* fontNode = ChildAt(entry, 2);
      if (!entry->first_attribute() || !penNode || !brushNode || !fontNode) {
        error = EN_ERR_STYLE;
        return 0;
      }
      ST_GEO_PEN pen;
      // Widths that the list does not supply stay 0.
      std::memset(&pen, 0, sizeof(pen));
      // Past the last attribute the pointer turns null, and Hex and Dec read null as 0, so missing
      // attributes at the end become 0 rather than an error.
      const Attr* a = penNode->first_attribute();
      pen.clrBorder = static_cast<uint32_t>(Hex(Value(a)));
      a = a ? a->next_attribute() : nullptr;
      pen.clrLine = static_cast<uint32_t>(Hex(Value(a)));
      a = a ? a->next_attribute() : nullptr;
      // The count is hexadecimal: "A" means ten widths, and "40" means 64, which is cut to 50.
      const unsigned long k = Hex(Value(a), 255);
      pen.byScaleCount = static_cast<uint8_t>(k > kMaxWidths ? kMaxWidths : k);
      a = a ? a->next_attribute() : nullptr;
      // The width list is present only when the count is not 0. With a count of 0 the fourth
      // attribute is already the style; otherwise it holds the widths and the style comes fifth.
      if (k != 0) {
        CharToU8(Value(a), pen.byWidth, pen.byScaleCount);
        a = a ? a->next_attribute() : nullptr;
      }
      pen.byStyle = static_cast<uint8_t>(Dec(Value(a), 255));

      ST_GEO_BRUSH brush;
      brush.clrFill = static_cast<uint32_t>(Hex(Value(brushNode->first_attribute())));

      ST_GEO_FONT font;
      a = fontNode->first_attribute();
      font.clrText = static_cast<uint32_t>(Hex(Value(a)));
      a = a ? a->next_attribute() : nullptr;
      font.clrOutline = static_cast<uint32_t>(Hex(Value(a)));
      a = a ? a->next_attribute() : nullptr;
      font.nSize = static_cast<int32_t>(Dec(Value(a), 0x7FFFFFFF));
      a = a ? a->next_attribute() : nullptr;
      font.nStyle = static_cast<int32_t>(Dec(Value(a), 0x7FFFFFFF));

      int first, last;
      // An entry whose ids all lie outside the display map is skipped and is not an error.
      if (!setting || !LayerRange(entry->first_attribute()->value(), dspMap, first, last)) continue;
      // All layers of a range such as "3*7" get the same pen, brush and font.
      for (int id = first; id <= last; ++id) setting->SetDrawTool(dspMap, id, pen, brush, font);
    }
  }
  return 1;
}

// Walks the groups and entries as InitMapDayXML does, but sets the range of levels in which layers
// are shown. Here too, entries handled before a faulty one keep their effect.
int CGIS_LoadForViewConfig::InitMapDetailXML(Node* root, const char* name, EnSysErrorCode& error) {
  Node* detail = root ? root->first_node(name) : nullptr;
  if (!detail) {
    error = EN_ERR_STYLE;
    return 0;
  }
  CGIS_MapSetting* setting = Setting();
  for (Node* group = detail->first_node(); group; group = group->next_sibling()) {
    if (group->type() != rapidxml::node_element) continue;
    if (!group->first_attribute()) {
      error = EN_ERR_STYLE;
      return 0;
    }
    const int dspMap = static_cast<int>(Dec(group->first_attribute()->value(), 255));
    if (setting) setting->SetDspMap(dspMap);
    for (Node* entry = group->first_node(); entry; entry = entry->next_sibling()) {
      if (entry->type() != rapidxml::node_element) continue;
      const Attr* id = entry->first_attribute("LayerID");
      const Attr* gStart = entry->first_attribute("GStart");
      // The three attributes after GStart are reached by position, whatever their names. Each one
      // needs the one before it, so testing aEnd below covers the whole chain.
      const Attr* gEnd = gStart ? gStart->next_attribute() : nullptr;
      const Attr* aStart = gEnd ? gEnd->next_attribute() : nullptr;
      const Attr* aEnd = aStart ? aStart->next_attribute() : nullptr;
      if (!id || !aEnd) {
        error = EN_ERR_STYLE;
        return 0;
      }
      const Attr* dataLevelAttr = entry->first_attribute("DataLevel");
      // 255 stands for an entry without a data level. Larger values saturate to 255, so they have
      // the same meaning.
      const int dataLevel = dataLevelAttr ? static_cast<int>(Dec(dataLevelAttr->value(), 255)) : 255;
      const unsigned char gs = static_cast<unsigned char>(Dec(gStart->value(), 255));
      const unsigned char ge = static_cast<unsigned char>(Dec(gEnd->value(), 255));
      const unsigned char as = static_cast<unsigned char>(Dec(aStart->value(), 255));
      const unsigned char ae = static_cast<unsigned char>(Dec(aEnd->value(), 255));
      int first, last;
      if (!setting || !LayerRange(id->value(), dspMap, first, last)) continue;
      for (int layer = first; layer <= last; ++layer) {
        // Without a data level the ranges go through the overloads that take no level; otherwise
        // they apply to that level only.
        if (dataLevel == 255) {
          setting->SetShowGLevel(dspMap, layer, gs, ge);
          setting->SetShowALevel(dspMap, layer, as, ae);
        } else {
          setting->SetShowGLevel(dspMap, layer, dataLevel, gs, ge);
          setting->SetShowALevel(dspMap, layer, dataLevel, as, ae);
        }
      }
    }
  }
  return 1;
}

// Returns false only when there was no table before and none could be allocated.
bool CGIS_LoadForViewConfig::InstallDefaultScales() {
  SetMapScale(kDefaultScaleCount, kDefaultScales);
  return m_pScales != nullptr;
}

// Stays 0 if even the default table could not be allocated.
unsigned char CGIS_LoadForViewConfig::GetScaleCount() {
  if (!m_pScales) InstallDefaultScales();
  return m_nScaleCount;
}

// The table still belongs to this object, and the pointer becomes invalid when SetMapScale
// installs a table of another size. It is null if no memory was available.
float* CGIS_LoadForViewConfig::GetMapScale() {
  if (!m_pScales) InstallDefaultScales();
  return m_pScales;
}

// Ignores an empty list and cuts a long one to kMaxScales. A table of the same size is overwritten
// in place, so pointers from GetMapScale then see the new values.
void CGIS_LoadForViewConfig::SetMapScale(unsigned char count, const float* values) {
  if (count == 0 || !values) return;
  if (count > kMaxScales) count = kMaxScales;
  if (!m_pScales || count != m_nScaleCount) {
    float* table = static_cast<float*>(EngineHeapAlloc(sizeof(float) * count));
    // The old table is freed only once the new one exists, so a failed allocation keeps the
    // previous scales and their count.
    if (!table) return;
    EngineHeapFree(m_pScales);
    m_pScales = table;
    m_nScaleCount = count;
  }
  std::memmove(m_pScales, values, sizeof(float) * count);
}

}  // namespace sde
