/*
 * SearchGoldens_test.cpp — the hand-written byte goldens of the search
 * tables (tools/mapmaker/verify/search-goldens.json, which the compiler's
 * files are checked against) decoded by the search data manager: each
 * golden's parts are laid into a file of its length, every other byte 0,
 * put into a data set beside small stand-ins for the other tables, and the
 * dictionaries must hold the values the golden states.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "SearchDictionaryJson.h"
#include "SearchTablesFixture.h"
#include "search/data/CQueryDataMng.h"
#include "search/lists/CJpIndexList.h"

#ifndef SEARCH_GOLDENS_JSON
#error "SEARCH_GOLDENS_JSON must name tools/mapmaker/verify/search-goldens.json"
#endif

namespace {

using namespace search_data_test;
using mapdata_test::MapDataTest;
using nlohmann::json;
using sde::CMString;
using sde::CQueryDataMng;

using Files = std::map<std::string, std::string>;

// Decodes UTF-8 to one wchar_t for a code point. The lead byte gives the length n, and the mask
// 0x3F >> (n - 1) keeps its payload bits; the following bytes add six bits each. E4 B8 AD has n =
// 3: 0xE4 & 0x0F is 4, then 4 << 6 | 0x38 is 0x138, then 0x138 << 6 | 0x2D is 0x4E2D.
std::wstring Wide(const std::string& u8) {
  std::wstring out;
  for (size_t i = 0; i < u8.size();) {
    const unsigned char c = static_cast<unsigned char>(u8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
    // The bound on i + k ends a sequence that is cut off by the end of the string; i then steps
    // past the size and the outer loop stops.
    for (int k = 1; k < n && i + k < u8.size(); ++k) v = v << 6 | (static_cast<unsigned char>(u8[i + k]) & 0x3F);
    out += static_cast<wchar_t>(v);
    i += n;
  }
  return out;
}

/* The bytes of a part's typed fields, as the JSON file defines them. */
std::string Pack(const json& fields) {
  Bytes b;
  for (const json& f : fields) {
    const std::string kind = f[0];
    if (kind == "u8") b.u8(f[1].get<unsigned>());
    else if (kind == "u16" || kind == "i16") b.u16(static_cast<unsigned>(f[1].get<int>()) & 0xFFFF);
    else if (kind == "u32") b.u32(f[1].get<uint32_t>());
    else if (kind == "i32") b.i32(f[1].get<int32_t>());
    else if (kind == "text") Text(b, Wide(f[1]));
    else if (kind == "name32") Fixed32(b, Gbk(Wide(f[1]).c_str()));
    else if (kind == "chars") b.raw(Gbk(Wide(f[1]).c_str()));
    else if (kind == "utf16") {
      std::string s;
      // The low byte goes first, so 0x4E2D becomes 2D 4E.
      for (wchar_t c : Wide(f[1])) s += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
      // The third element of the field is a length in bytes, not in characters: shorter text is
      // filled up with zeros and longer text is cut.
      s.resize(f[2].get<size_t>(), '\0');
      b.raw(s);
    } else {
      // A fatal assertion needs a void function, so this records the failure and goes on. The
      // field adds no bytes, and those after it in the part move forward.
      ADD_FAILURE() << "unknown field kind " << kind;
    }
  }
  return b.s;
}

/* A golden's file: its parts at their offsets, zero elsewhere. */
std::string Assemble(const json& golden) {
  // A golden without "size" starts empty and takes its length from its parts.
  std::string file(golden.value("size", 0), '\0');
  for (const json& part : golden["parts"]) {
    const std::string bytes = Pack(part["fields"]);
    const size_t at = part["at"];
    // A part that ends past the stated size lengthens the file: 8 bytes at offset 40 need 48.
    // Without this, `replace` would insert bytes at the end or throw when the offset lies beyond
    // it. Where two parts overlap, the later one wins.
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
  }
  return file;
}

// If the file can't be opened the text stays empty and json::parse throws, so a wrong path fails
// the test instead of giving an empty list.
json Goldens() {
  std::ifstream in(SEARCH_GOLDENS_JSON);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str())["goldens"];
}

/* Stand-ins for the tables a set's goldens do not cover: each reads
 * without failing and names nothing a golden states. */
Files StandIns(bool firstLayout) {
  // The key is the file name, which lets the test overwrite an entry with a golden's bytes and
  // leave the remaining tables as they are here.
  Files f = {{"data.a1", T5({{990000, 1, 1}})},
             {"data.c1", T16({{990001, {9}}})},
             {"Action2Class.txt", ""},
             {"data.p4", T22(1, 11, 32, 64, {{7, 0, 1, 1}})},
             {"data.p5", T23({})},
             {"data.p3", Counted(1, {{{{2, 0x4E2D}, {4, 1}, {4, 0x10}}}})},
             {"data.p1", Counted(1, {{{{4, 99}, {4, 0x100}}}})},
             {"data.p6", Counted(1, {{{{2, 99}, {2, 1}, {4, 0}}}})},
             {"data.r3", T40({{0x4E2D, 12, 0, 1}})},
             {"dg.ini", "[map_data_path]\r\n"},
             {"data.ad", SearchSchema(firstLayout)}};
  if (firstLayout) {
    // Four cities, as many as table 30 of the first-layout goldens holds.
    f["data.s1"] = T27V0({{{99, L"类"}, {{99, L"子类"}}}}, 1, L"国", {{99, L"省"}},
                         {{990100, L"甲"}, {990200, L"乙"}, {990300, L"丙"}, {990400, L"丁"}}, {{990101, L"区"}});
    f["data.x1"] = std::string(20, '\0');
    f["data.s2"] = "";
  } else {
    f["data.s1"] = T27V1({{{99, L"类"}, {{99, L"子类"}}}}, {});
  }
  return f;
}

// An absent key gives a JSON null, which stays distinct from a stored 0, so a golden can also
// state that something must be missing.
template <class K, class V>
json Find(const sde::hash_map<K, V>& map, const K& key) {
  V value;
  return map.Lookup(key, value) ? json(value) : json(nullptr);
}

json Point(const sde::ST_GEO_PTXY& p) { return json{p.x, p.y}; }

/* What the data manager holds for one key of a golden's values. */
json Actual(CQueryDataMng& m, const std::string& key) {
  // A key is a kind and an argument split at the first colon: "word:20013" gives `what` "word" and
  // `code` 20013, while "nation" has an empty argument.
  const size_t colon = key.find(':');
  const std::string what = key.substr(0, colon), arg = colon == std::string::npos ? "" : key.substr(colon + 1);
  const CMString name(Wide(arg).c_str());
  // The argument counts as a number if it starts with a digit; for a name the code is 0 and `name`
  // is used instead. The cast to unsigned char is needed because isdigit is undefined for the
  // negative char values of UTF-8 bytes.
  const unsigned long code = arg.empty() || !isdigit(static_cast<unsigned char>(arg[0])) ? 0 : std::stoul(arg);
  // The layouts keep their divisions in separate maps, so this flag picks the map and one golden
  // key can serve both.
  const bool v0 = m.GetDataVersion() == 0;
  if (what == "nation") return searchjson::U8(m.m_strNation);
  if (what == "big_class") {
    sde::ST_BigClassEntry e;
    return m.m_mapBigClass.Lookup(static_cast<unsigned char>(code), e) ? json(searchjson::U8(e.strName)) : json();
  }
  if (what == "sub_class" || what == "class_range") {
    sde::ST_SubClassEntry e;
    if (!m.m_mapSubClass.Lookup(static_cast<unsigned char>(code), e)) return nullptr;
    return what == "sub_class" ? json(searchjson::U8(e.strName)) : json{e.nRecCount, e.nRecOffset};
  }
  if (what == "class_by_name") {
    sde::vector<unsigned char> codes;
    if (!m.GetClassCodesByName(name, codes)) return nullptr;
    return std::vector<unsigned>(codes.begin(), codes.end());
  }
  if (what == "province_by_name") return v0 ? Find(m.m_mapProvinceByName, name) : Find(m.m_mapProvinceByNameN, name);
  if (what == "city_by_name") return v0 ? Find(m.m_mapCityByName, name) : Find(m.m_mapCityByNameN, name);
  if (what == "sub_city_by_name") return Find(m.m_mapSubCityByName, name);
  if (what == "city_of_sub_city" || what == "province_of_city") {
    // The second layout's links: the parent whose set holds the code.
    json parents = json::array();
    if (what == "city_of_sub_city") {
      searchjson::Each(m.m_mapCityN, [&](unsigned long parent, const sde::ST_CityEntryN& e) {
        for (unsigned long c : e.setSubCity)
          if (c == code) parents.push_back(parent);
      });
    } else {
      searchjson::Each(m.m_mapProvinceN, [&](unsigned long parent, const sde::ST_ProvinceEntryN& e) {
        for (unsigned long c : e.setCity)
          if (c == code) parents.push_back(parent);
      });
    }
    // A single parent is returned as a bare code. None gives an empty array and several give the
    // list, so either case differs from the number a golden states and shows up in the failure.
    return parents.size() == 1 ? parents[0] : parents;
  }
  if (what == "city_centre" || what == "city_breadths") {
    sde::ST_CityEntryN e;
    if (!m.m_mapCityN.Lookup(code, e)) return nullptr;
    return what == "city_centre" ? Point(e.ptCentre) : searchjson::Breadths(e.pBreadths);
  }
  if (what == "sub_city_centre" || what == "sub_city_breadths" || what == "sub_city_roads") {
    sde::ST_SubCityEntry e;
    if (!(v0 ? m.m_mapSubCity : m.m_mapSubCityN).Lookup(code, e)) return nullptr;
    if (what == "sub_city_centre") return Point(e.ptCentre);
    return what == "sub_city_roads" ? json(e.nRoadOffset) : searchjson::Breadths(e.pBreadths);
  }
  if (what == "char") {
    sde::ST_CharIndexEntry e;
    return m.m_mapCharIndex.Lookup(static_cast<unsigned short>(code), e) ? json{e.nCount, e.nOffset} : json();
  }
  if (what == "word") {
    const sde::ST_WordGroup* g = m.FindWordGroup(static_cast<uint16_t>(code));
    return g ? json{g->nChar, g->nRecordLength, g->nOffset, g->nCount} : json();
  }
  if (what == "phone") return Find(m.m_mapPhoneArea, static_cast<unsigned short>(code));
  // The bound protects the array access below. An index outside it matches no later branch and
  // ends at the failure at the bottom.
  if (what == "initials" && code < static_cast<unsigned long>(CQueryDataMng::kInitialsCount)) {
    const sde::ST_InitialsEntry& e = m.GetInitials()[code];
    return json{e.nCount, e.nIdOffset, e.nWordOffset};
  }
  if (what == "initials_node" && arg.size() == 2) {
    // The caller owns the node, so its ids and positions are copied into the JSON before it is
    // deleted.
    sde::CJpIndexList* node = m.CreateInitialsNode(static_cast<wchar_t>(arg[0]), static_cast<wchar_t>(arg[1]));
    if (!node) return nullptr;
    json out = {{"ids", std::vector<uint32_t>(node->GetItems(), node->GetItems() + node->GetCount())},
                {"positions", std::vector<unsigned>(node->GetStarts(), node->GetStarts() + node->GetCount())}};
    delete node;
    return out;
  }
  if (what == "address") {
    CMString text;
    return m.GetAddressText(text, static_cast<uint32_t>(code)) ? json(searchjson::U8(text)) : json();
  }
  // The failure is recorded explicitly because the null returned here would otherwise match a
  // golden that states null.
  ADD_FAILURE() << "no reading for the golden value " << key;
  return nullptr;
}

class SearchGoldensTest : public MapDataTest {};

TEST_F(SearchGoldensTest, EveryGoldenDecodesToItsStatedValues) {
  const json goldens = Goldens();
  ASSERT_FALSE(goldens.empty());
  // Goldens of one set are grouped because they are opened together as one data set, with one
  // manager reading them.
  std::map<std::string, std::vector<json>> bySet;
  for (const json& g : goldens) bySet[g["set"]].push_back(g);
  int checked = 0;
  for (const auto& set : bySet) {
    SCOPED_TRACE("set " + set.first);
    const bool firstLayout = set.first == "v23";
    Files files = StandIns(firstLayout);
    for (const json& g : set.second) files[g["file"]] = Assemble(g);
    // The two layouts need different files, data.x1 and data.s2 being in the first alone. A folder
    // for each set keeps files of one from being found while another is open.
    const std::string folder = "Golden-" + set.first;
    for (const auto& f : files) device_.Put("SDMMC/" + folder + "/" + f.first, f.second);
    control_->SetMapPath(("\\SDMMC\\" + folder).c_str(), 1);
    // A new manager for each set starts with empty dictionaries, so a value can't be left over
    // from the set before.
    CQueryDataMng m;
    ASSERT_TRUE(m.QueryDataMngOpen(nullptr));
    EXPECT_EQ(m.GetDataVersion(), firstLayout ? 0 : 1);
    for (const json& g : set.second) {
      SCOPED_TRACE(g["name"].get<std::string>());
      for (const auto& v : g["values"].items()) {
        EXPECT_EQ(Actual(m, v.key()), v.value()) << v.key();
        ++checked;
      }
    }
  }
  // The minimum keeps the test from passing when the goldens lose their "values" and the inner
  // loop compares nothing.
  EXPECT_GE(checked, 30);
}

}  // namespace
