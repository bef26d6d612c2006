/*
 * SearchRows.cpp — see SearchRows.h.
 */
#include "SearchRows.h"

#include <cmath>

#include "CGpsDataHub.h"
#include "CMainGroup.h"
#include "CQueryProxy.h"
#include "CUnitFormat.h"
#include "CUserPointData.h"
#include "GisCalc.h"
#include "TextConv.h"
#include "CReskeeper.h"
#include "sde/IQueryResultObject.h"

namespace {

// Bytes of a result's phone text read at most.
constexpr int kPhoneBytes = 256;
const wchar_t* const kAddressJoint = L" , ";

// "Damaged search file: " before the file's name; "Search could not
// finish".
constexpr int kDamagedSearchText = 2250, kSearchFailedText = 2441;

std::wstring PackString(int id) {
  wchar_t buffer[128] = {};
  CReskeeper* keeper = CReskeeper::Instance();
  return keeper && keeper->RequestString(id, buffer, 128) > 0 ? std::wstring(buffer) : std::wstring();
}

}  // namespace

std::wstring DamagedSearchText() {
  const std::wstring file = CQueryProxy::QueryDamagedSearchFile();
  return file.empty() ? std::wstring() : PackString(kDamagedSearchText) + file;
}

int AddDamagedSearchRow(CResultListCtrl* list) {
  if (!list) return 0;
  std::wstring text = DamagedSearchText();
  const CQueryProxy* proxy = CQueryProxy::GetCurInstance();
  if (text.empty() && proxy && proxy->LastSearchFailed()) text = PackString(kSearchFailedText);
  if (text.empty()) return 0;
  auto* row = new CResultRow();
  row->text[0] = text;
  row->text[1] = PackString(kDamagedSearchText + 1);
  list->AddRow(row);
  return 1;
}

void SplitPlaceName(const std::wstring& full, std::wstring& place, std::wstring& within) {
  const std::wstring name = full;  // full may be place or within
  const size_t joint = name.rfind(L"- ");
  if (joint == std::wstring::npos || joint + 2 >= name.size()) {
    place = name;
    within.clear();
    return;
  }
  place = name.substr(joint + 2);
  within = name.substr(0, joint);
}

int RowAzimuth(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to) {
  if (from.x == to.x && from.y == to.y) return 0;
  double metres = 0, azimuth = 0;
  CalDistance(static_cast<int>(from.y), static_cast<int>(from.x), static_cast<int>(to.y),
              static_cast<int>(to.x), 0, &metres, &azimuth);
  const int degrees = static_cast<int>(azimuth) % 360;
  return degrees < 0 ? degrees + 360 : degrees;
}

int RowDirectionAngle(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to) {
  if (from.x == to.x && from.y == to.y) return 90;  // azimuth 0, as RowAzimuth
  double metres = 0, azimuth = 0;
  CalDistance(static_cast<int>(from.y), static_cast<int>(from.x), static_cast<int>(to.y),
              static_cast<int>(to.x), 0, &metres, &azimuth);
  // Clockwise from north becomes counter-clockwise from east, kept in
  // [0, 360) before the cut so no negative value reaches the modulo.
  double angle = std::fmod(90.0 - azimuth, 360.0);
  if (angle < 0) angle += 360.0;
  const int degrees = static_cast<int>(angle);
  return degrees >= 360 ? 0 : degrees;
}

void FillRowPlace(CResultRow& row, const sde::ST_GEO_PTXY& reference, const sde::ST_GEO_PTXY& at,
                  const std::wstring& own, bool town) {
  row.text[1].clear();
  if (town) {
    // The place first, the areas it lies in as its second line: a list
    // that cuts the name keeps "Triesen" and "Triesenberg" apart.
    SplitPlaceName(row.text[0], row.text[0], row.text[1]);
  } else {
    std::wstring admin;
    CMainGroup* group = at.x || at.y ? CMainGroup::GetMainGroup() : nullptr;
    if (group) admin = group->GetAddress(at);
    row.text[1] = own;
    if (!own.empty() && !admin.empty()) row.text[1] += kAddressJoint;
    row.text[1] += admin;
  }
  if (at.x == 0 && at.y == 0) {
    // A result without a position has no distance or direction to show.
    row.text[2].clear();
    row.text[3].clear();
    return;
  }
  const double metres = GisCalcDist(static_cast<double>(reference.x), static_cast<double>(reference.y),
                                    static_cast<double>(at.x), static_cast<double>(at.y));
  CUnitFormat::Instance()->FormatDistance(row.text[2], metres, true);
  wchar_t direction[16] = {};
  CUnitFormat::Instance()->FormatDirection(RowDirectionAngle(reference, at), direction);
  row.text[3] = direction;
}

int BuildResultRow(sde::IQueryResultObject* result, CResultRow* row) {
  if (!result || !row) return 0;
  const wchar_t* name = result->GetName();
  row->text[0] = name ? name : L"";
  // A POI without a name is shown by its class, never as a blank row.
  if (row->text[0].empty()) row->text[0] = CQueryProxy::QueryClassNameOf(result);
  const sde::EN_SearchObject kind = result->GetObjectType();
  std::wstring own;
  if (kind == sde::EN_OBJ_POI) {
    if (const wchar_t* address = result->GetAddress()) own = address;
  }
  row->text[4].clear();
  if (const char* phone = result->GetFullPhone()) {
    wchar_t wide[kPhoneBytes + 1] = {};
    xA2W_s(phone, kPhoneBytes, wide, kPhoneBytes + 1);
    row->text[4] = wide;
  }
  FillRowPlace(*row, CQueryProxy::GetQueryNearPt(), result->GetGeoPtXy(), own, kind == sde::EN_OBJ_TOWN);
  return 1;
}

int BuildHistoryRow(StUserWayPoint* record, CResultRow* row) {
  if (!record || !row) return 0;
  row->text[0] = record->name;
  row->text[4] = record->telephone;
  sde::ST_GEO_PTXY reference{0, 0};
  if (!CGpsDataHub::Instance()->GetPosition(reference)) reference = sde::ST_GEO_PTXY{0, 0};
  FillRowPlace(*row, reference, sde::ST_GEO_PTXY{record->longitude, record->latitude}, record->address,
               false);
  return 1;
}
