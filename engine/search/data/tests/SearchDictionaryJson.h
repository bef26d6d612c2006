/*
 * SearchDictionaryJson.h — the dictionaries of a search data manager in
 * the shape `mapmaker dump --search` prints them, so that a compiled set's
 * tables can be compared whole with the compiler's account of them: the
 * classes, the divisions of either layout and the tables of the loaded
 * block.
 */
#ifndef SEARCH_DATA_TESTS_SEARCHDICTIONARYJSON_H
#define SEARCH_DATA_TESTS_SEARCHDICTIONARYJSON_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "search/data/CQueryDataMng.h"
#include "search/lists/CPoiIdList.h"

namespace searchjson {

using nlohmann::json;

inline std::string U8(const sde::CMString& s) {
  std::string out;
  for (const wchar_t* p = s; *p; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

/* Calls `f(key, value)` for every entry of an engine hash map. */
template <class K, class V, class F>
void Each(const sde::hash_map<K, V>& map, F f) {
  sde::MPOSITION pos = map.GetStartPosition();
  while (pos) {
    K key;
    V value;
    map.GetNextAssoc(pos, key, value);
    f(key, value);
  }
}

/* The codes of an engine set, ascending. */
inline std::vector<unsigned long> Codes(const sde::set<unsigned long>& codes) {
  std::vector<unsigned long> out;
  for (unsigned long c : codes) out.push_back(c);
  return out;
}

inline json Breadths(const sde::CPoiIdList* list) {
  if (!list) return nullptr;
  return std::vector<uint32_t>(list->GetItems(), list->GetItems() + list->GetCount());
}

/* Big and sub classes, names to class codes. */
inline json Classes(sde::CQueryDataMng& m) {
  json out, big = json::object(), names = json::object(), byName = json::object();
  Each(m.m_mapBigClass, [&](unsigned char code, const sde::ST_BigClassEntry& e) {
    big[std::to_string(code)] = {{"name", U8(e.strName)},
                                 {"subs", std::vector<unsigned>(e.vecSubClass.begin(), e.vecSubClass.end())}};
  });
  Each(m.m_mapSubClass, [&](unsigned char code, const sde::ST_SubClassEntry& e) {
    if (!e.strName.IsEmpty()) names[std::to_string(code)] = U8(e.strName);
  });
  Each(m.m_mapClassByName, [&](const sde::CMString& name, const sde::vector<unsigned char>& codes) {
    byName[U8(name)] = std::vector<unsigned>(codes.begin(), codes.end());
  });
  out["big_classes"] = big;
  out["sub_class_names"] = names;
  out["class_by_name"] = byName;
  return out;
}

/* The tables of the loaded block: POI header, breadth directory and index,
 * the initials, character, phone and word indexes, the class ranges and
 * the built-in telephone area codes. */
inline json BlockTables(sde::CQueryDataMng& m) {
  json block;
  const sde::ST_PoiHeader* h = m.GetPoiHeader();
  block["poi_header"] =
      h ? json{h->nBreadthCount, h->nFirstLayer, h->nLayerCount, h->nMaxText1, h->nValue10016, h->nMaxText2}
        : json(nullptr);
  json dir = json::array(), index = json::object();
  for (uint32_t i = 0; h && i < h->nBreadthCount; ++i) {
    const sde::ST_BreadthDirEntry& e = m.GetBreadthDir()[i];
    dir.push_back({e.nBreadthId, e.nPoiOffset, e.nBaseX, e.nBaseY});
  }
  Each(m.m_mapBreadthIndex, [&](unsigned long id, unsigned short pos) { index[std::to_string(id)] = pos; });
  block["breadth_dir"] = dir;
  block["breadth_index"] = index;
  json initials = json::array();
  for (int k = 0; k < sde::CQueryDataMng::kInitialsCount; ++k) {
    const sde::ST_InitialsEntry& e = m.GetInitials()[k];
    initials.push_back({e.nCount, e.nIdOffset, e.nWordOffset});
  }
  block["initials"] = initials;
  json chars = json::object(), phones = json::object(), words = json::object(), codes = json::object(),
       ranges = json::object();
  Each(m.m_mapCharIndex, [&](unsigned short ch, const sde::ST_CharIndexEntry& e) {
    chars[std::to_string(ch)] = {e.nCount, e.nOffset};
  });
  Each(m.m_mapPhoneArea, [&](unsigned short area, unsigned long at) { phones[std::to_string(area)] = at; });
  Each(m.m_mapWordIndex, [&](unsigned short ch, const sde::ST_WordGroup& g) {
    words[std::to_string(ch)] = {g.nChar, g.nRecordLength, g.nOffset, g.nCount};
  });
  Each(m.m_mapAreaCode,
       [&](const sde::CMString& code, const sde::CMString& city) { codes[U8(code)] = U8(city); });
  Each(m.m_mapSubClass, [&](unsigned char code, const sde::ST_SubClassEntry& e) {
    ranges[std::to_string(code)] = {e.nRecCount, e.nRecOffset};
  });
  block["chars"] = chars;
  block["phone_areas"] = phones;
  block["words"] = words;
  block["class_ranges"] = ranges;
  block["area_codes"] = codes;
  return block;
}

}  // namespace searchjson

#endif  // SEARCH_DATA_TESTS_SEARCHDICTIONARYJSON_H
