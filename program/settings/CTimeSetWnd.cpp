/*
 * CTimeSetWnd.cpp — see CTimeSetWnd.h.
 */
#include "CTimeSetWnd.h"

#include "Combox.h"
#include "TimeZoneTable.h"
#include "platform/Format.h"

namespace {
constexpr int kZones = 26;
// "%s, summer %s": a zone whose record has a summer rule.
constexpr int kZoneWithSummer = 2460;
// Entry i: "i 时区" (313 + i) for UTC+0..+13, then "-1 时区" (312) down to
// "-12 时区" (301).
int ZoneString(int entry) { return entry <= 13 ? 313 + entry : 312 - (entry - 14); }
// The zone text of a whole-hour offset east of UTC (-12..13).
int OffsetString(int hours) { return 313 + hours; }
}  // namespace

std::wstring CTimeSetWnd::ZoneText(int entry) {
  std::wstring text = PackText(ZoneString(entry));
  TIME_ZONE_INFORMATION zone{};
  // The entry names what choosing it applies: the summer offset too where
  // the zone's record has a summer rule.
  if (GetTimeZoneRecord(entry, zone) && zone.DaylightDate.wMonth != 0) {
    const int summer = -(zone.Bias + zone.DaylightBias) / 60;
    if (summer >= -12 && summer <= 13) {
      text = platform::FormatW(PackText(kZoneWithSummer).c_str(), text.c_str(), PackText(OffsetString(summer)).c_str());
    }
  }
  return text;
}

CTimeSetWnd::CTimeSetWnd(CUWnd* parent, int type) : CSettingsFormWnd(parent, type, 194) {}

void CTimeSetWnd::BuildControls() {
  AddLabel(327, RECT{16, 31, 234, 48});
  m_pFormat = AddList(RECT{6, 50, 234, 78}, {328, 329}, 0);
  AddLabel(300, RECT{16, 87, 234, 104});
  m_pZone = AddList(RECT{6, 106, 234, 134}, std::vector<const wchar_t*>(), 1);
  for (int i = 0; i < kZones; ++i) {
    m_pZone->AddString(ZoneText(i).c_str());
  }
  m_pZone->SetStyle(STYLE_COMBO_ROWS, 7);
}

void CTimeSetWnd::LoadValues() {
  LoadList(m_pFormat, &CControlCenter::GetTimeFormate);
  LoadList(m_pZone, &CControlCenter::GetTimeZone);
}

void CTimeSetWnd::SaveValues() {
  if (!m_pFormat) return;
  Write(&CControlCenter::SetTimeFormate, Selected(m_pFormat));
  Write(&CControlCenter::SetTimeZone, Selected(m_pZone));
  SaveConfig();
}
