/*
 * CCrossAddrObjects.cpp — see CCrossAddrObjects.h.
 */
#include "search/results/CCrossAddrObjects.h"

#include "sde/AdminDivision.h"
#include "sde/CRecordDataMng.h"
#include "sde/CRecordTable.h"
#include "search/data/CQueryDataMng.h"
#include "search/hash_map.h"
#include "search/index/CQueryBlockReader.h"
#include "search/lists/CJpIndexList.h"

namespace sde {

namespace {

// Turns the road tables of the first layout into results in two steps: one walks the areas of a
// city and groups their road records by name, the other follows the entries of one such road to
// its crossings or addresses. Both keep the address text table loaded while they run, because
// records hold names as offsets into it, and both leave the caller's list as it was when a read
// fails. Point results compose their display name on first use, and the initials node copies
// letters and count from its list after a successful step.
const uint32_t kNoName = 0xFFFFFFFFu;

bool U32(CRecordSet& s, unsigned short id, int width, int type, uint32_t& out) {
  uint32_t v = 0;
  if (!s.GetIntField(id, &v, width, type)) return false;
  // Only the low 16 bits count for a two-byte field, so a sign-extended 0xFFFFFFFF still reads as
  // 0xFFFF.
  out = width == 2 ? (v & 0xFFFFu) : v;
  return true;
}

bool Stopped(const volatile uint8_t* stop) { return stop && *stop; }

/* Whether a name passes the filter (none, or a part of the name). */
bool Passes(const CMString& name, const wchar_t* filter) {
  return !filter || !*filter || name.Find(filter) >= 0;
}

/* The name of an area: its district, else its city. */
CMString AreaName(CQueryDataMng* mng, uint32_t code) {
  if (!mng || code == 0) return CMString();
  if (const wchar_t* name = mng->GetSubCityNameBySubCityID(code)) return CMString(name);
  // Only data version 0 falls back to the city's name; with other versions an unnamed district
  // leaves the area part out.
  if (mng->GetDataVersion() == 0) {
    if (const wchar_t* name = mng->GetAreaCityNameByAreaCityID(GetCityIdFromSubCityId(code))) return CMString(name);
  }
  return CMString();
}

// Cuts out back to its first from results, deleting from the end, so those the caller already had
// stay.
void DeleteFrom(vector<IQueryResultObject*>& out, size_t from) {
  while (out.size() > from) {
    delete out[out.size() - 1];
    out.pop_back();
  }
}

/* Keeps the address text table in memory for one run. */
struct AddressTableHold {
  explicit AddressTableHold(CQueryDataMng& m) : mng(m), ok(m.LoadAddressTable()) {}
  ~AddressTableHold() { mng.ReleaseAddressTable(); }
  CQueryDataMng& mng;
  bool ok;
};

}  // namespace

// ---- crossings and addresses -------------------------------------------------

CRoadPointObject::CRoadPointObject(ST_GEO_PTXY pt, const wchar_t* name, const CRoadEntry* road, CQueryDataMng* mng)
    : m_pt(pt),
      m_strName(name),
      m_bHasRoad(road != nullptr),
      m_strRoad(road ? static_cast<const wchar_t*>(road->strName) : L""),
      m_nArea(road ? road->AreaCode() : 0),
      m_pDataMng(mng),
      m_nOpenCount(mng ? mng->GetOpenCount() : 0) {}

const wchar_t* CRoadPointObject::GetName() {
  // Composed once: the area is looked up on the first call, and the same text is returned later
  // even if the manager has reopened by then.
  if (!m_bDisplayMade) {
    // The area is named only from the data the object was built under.
    CQueryDataMng* mng = m_pDataMng && m_pDataMng->GetOpenCount() == m_nOpenCount ? m_pDataMng : nullptr;
    m_strDisplay = m_bHasRoad ? Compose(AreaName(mng, m_nArea)) : m_strName;
    m_bDisplayMade = true;
  }
  return m_strDisplay;
}

CMString CCrossObject::Compose(const CMString& areaName) const {
  CMString out = m_strRoad;
  out += L"*";
  out += m_strName;
  if (!areaName.IsEmpty()) {
    out += L"\uFF0C";
    out += areaName;
  }
  return out;
}

CMString CAddrObject::Compose(const CMString& areaName) const {
  CMString out = m_strRoad;
  out += L"(";
  out += m_strName;
  if (!areaName.IsEmpty()) {
    out += L"\uFF0C";
    out += areaName;
  }
  out += L")";
  return out;
}

// ---- initials node -------------------------------------------------------------

CJpIndexObject::CJpIndexObject(CJpIndexList* list) : m_pList(list) { TakeFromList(); }

CJpIndexObject::~CJpIndexObject() { delete m_pList; }

void CJpIndexObject::TakeFromList() {
  if (!m_pList) return;
  m_strLetters = m_pList->GetNextLetters();
  const int32_t count = m_pList->GetFullMatchCount();
  m_nCount = count > 0 ? static_cast<uint32_t>(count) : 0;
}

bool CJpIndexObject::AppendLetter(CQueryBlockReader& reader, wchar_t letter) {
  // The reader changes the list first, and letters and count are copied again only after that
  // succeeded.
  if (!m_pList || !reader.AppendLetter(*m_pList, letter)) return false;
  TakeFromList();
  return true;
}

bool CJpIndexObject::RemoveLetter(CQueryBlockReader& reader) {
  if (!m_pList || !reader.RemoveLetter(*m_pList)) return false;
  TakeFromList();
  return true;
}

// ---- first layout: roads, crossings and addresses by name ----------------------------

bool CollectRoadsByName(CQueryDataMng& mng, uint32_t area, const wchar_t* filter, const volatile uint8_t* stop,
                        vector<IQueryResultObject*>& out) {
  unsigned bucket;
  auto* city = mng.m_mapCity.GetAssocAt(GetCityIdFromSubCityId(area), bucket);
  if (!city) return false;
  AddressTableHold hold(mng);
  CRecordDataMng* svc = mng.GetRecordService();
  if (!hold.ok || !svc) return false;
  CRecordTable table = svc->GetTable(30, -1);
  if (!table.Open()) return false;
  const int length = table.GetLength();

  hash_map<CMString, CRoadNameObject*> byName;
  // Holds the roads until they are handed to out; byName only finds them, and its order would not
  // follow the tables.
  vector<CRoadNameObject*> made;  // in order of first appearance
  auto dropAll = [&]() {
    for (CRoadNameObject* r : made) delete r;
    made.clear();
  };
  bool ok = length >= 0;
  for (auto it = city->value.setSubCity.begin(); ok && it != city->value.setSubCity.end() && !Stopped(stop); ++it) {
    const uint32_t code = static_cast<uint32_t>(*it);
    // A code that does not end in 00 takes its own area alone: 1203 skips all but 1203, while 1200
    // takes the whole set.
    if (area % 100 != 0 && code != area) continue;
    auto* sub = mng.m_mapSubCity.GetAssocAt(code, bucket);
    const uint32_t roads = sub ? sub->value.nRoadOffset : 0;
    if (roads == 0) continue;
    if (roads >= static_cast<uint32_t>(length)) {
      ok = false;
      break;
    }
    CRecordSet list;
    // The set reaches from the area's offset to the table's end: offset 800 in a table of length
    // 5000 gives a window of 4200.
    table.OpenSetAt(list, 1153, length - static_cast<int>(roads), static_cast<int>(roads), FALSE);
    uint32_t count = 0;
    ok = !list.IsEmpty() && U32(list, 10406, 2, RT_UINT16, count);
    // A count of 0 moves on to the next area, while a failed read leaves ok false and the loop
    // condition ends the walk.
    if (!ok || count == 0) continue;
    CRecordSet records;
    list.GetArraySet(records, 10407, static_cast<int>(count));
    ok = !records.IsEmpty();
    for (uint32_t i = 0; ok && i < count && !Stopped(stop); ++i) {
      uint32_t nameOffset = 0, crossings = 0, relative = 0;
      CMString name;
      ok = U32(records, 10408, 4, RT_UINT32, nameOffset) && mng.GetAddressText(name, nameOffset);
      if (ok && Passes(name, filter)) {
        ok = U32(records, 10410, 4, RT_UINT32, crossings) && U32(records, 10411, 4, RT_UINT32, relative);
        CRoadNameObject* road = nullptr;
        if (ok && !byName.Lookup(name, road)) {
          road = new CRoadNameObject();
          ok = road && made.push_back(road);
          if (!ok) delete road;
          if (ok) byName[name] = road;
        }
        // relative counts from the area's set, so that set's offset is added. The second number
        // packs the area code into the low 22 bits and the record count into the 10 above: code
        // 1203 with 5 records gives 5 * 4194304 + 1203 = 20972723.
        if (ok)
          ok = road->AddEntry(roads + relative, (code & 0x3FFFFFu) | ((crossings & 0x3FFu) << 22),
                              static_cast<const wchar_t*>(name));
      }
      if (ok && i + 1 < count) ok = records.NextRecord() != 0;
    }
  }
  // Groups gathered so far are dropped on a stop too, since a road may still lack its entries from
  // later areas.
  if (!ok || Stopped(stop)) {
    dropAll();
    return ok;
  }
  for (size_t i = 0; i < made.size(); ++i) {
    if (!out.push_back(made[i])) {
      for (size_t k = i; k < made.size(); ++k) delete made[k];
      return false;
    }
  }
  return true;
}

bool BuildCrossOrAddrResults(CQueryDataMng& mng, const CRoadNameObject& road, int kind, const wchar_t* filter,
                             const volatile uint8_t* stop, vector<IQueryResultObject*>& out) {
  AddressTableHold hold(mng);
  CRecordDataMng* svc = mng.GetRecordService();
  if (!hold.ok || !svc) return false;
  CRecordTable table = svc->GetTable(30, -1);
  if (!table.Open()) return false;
  const int length = table.GetLength();
  const size_t first = out.size();
  auto make = [&](ST_GEO_PTXY pt, const wchar_t* name, const CRoadEntry* entry) -> bool {
    IQueryResultObject* r = kind == EN_OBJ_CROSS ? static_cast<IQueryResultObject*>(new CCrossObject(pt, name, entry, &mng))
                                                 : new CAddrObject(pt, name, entry, &mng);
    if (!r) return false;
    if (!out.push_back(r)) {
      delete r;
      return false;
    }
    return true;
  };
  for (size_t e = 0; e < road.GetEntryCount() && !Stopped(stop); ++e) {
    const CRoadEntry* entry = road.GetEntry(e);
    const uint32_t n = entry->RecordCount();
    if (n == 0) continue;
    CRecordSet set;
    // Records take 12 bytes each. The sum is made in 64 bits so that a large offset cannot wrap
    // and pass; an entry that does not fit leaves set empty, which fails the call below.
    if (length >= 0 && static_cast<uint64_t>(entry->nOffset) + 12ull * n <= static_cast<uint64_t>(length))
      table.OpenSet(set, 1155, static_cast<int>(n), static_cast<int>(entry->nOffset));
    if (set.IsEmpty()) {
      DeleteFrom(out, first);
      return false;
    }
    uint32_t named = 0;
    for (int pass = 0; pass < 2; ++pass) {
      // Nameless records get their turn only when this entry gave no named result and no filter is
      // set; named starts at 0 again for the next entry.
      if (pass == 1 && (named > 0 || (filter && *filter))) break;
      set.Reset();
      for (uint32_t i = 0; i < n && !Stopped(stop); ++i) {
        uint32_t nameOffset = 0;
        int32_t x = 0, y = 0;
        bool ok = U32(set, 10408, 4, RT_UINT32, nameOffset) && set.GetIntField(10412, &x, 4, RT_INT32) &&
                  set.GetIntField(10413, &y, 4, RT_INT32);
        if (ok && pass == 0 && nameOffset != kNoName) {
          CMString name;
          ok = mng.GetAddressText(name, nameOffset);
          if (ok && Passes(name, filter)) {
            ++named;
            ok = make(ST_GEO_PTXY{x, y}, name, entry);
          }
        } else if (ok && pass == 1 && nameOffset == kNoName) {
          ok = make(ST_GEO_PTXY{x, y}, L"\u8DEF", entry);
        }
        // The last record is not stepped past, so the end of the set does not count as a failure.
        if (ok && i + 1 < n) ok = set.NextRecord() != 0;
        if (!ok) {
          DeleteFrom(out, first);
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace sde
