/*
 * CGuideVoice.cpp — see sde/CGuideVoice.h.
 *
 * Distance bands (metres), fast band (road level 0 and 1) / slow band:
 *   start prompt: far limit 1000/300, near limit 150/50, least
 *                 destination distance 100/50
 *   arming:       far 2020/620, mid 1020/320, near 300/100
 *   windows:      far from (far + mid) / 2, mid from (mid + near) / 2
 *   close-follow least distance 50/20; near prompt least distance 150/50
 */
#include "sde/CGuideVoice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "PromptText.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CNavGuide.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"
#include "sde/VL_MapDataApi.h"

namespace sde {

namespace {

// Decides which spoken prompt, if any, belongs to the current guidance state, and builds its text.
// Each MakeVoice call works out the distance travelled on the leg, then tries the start, arrival
// and turn prompts in that order and stops at the first that applies. Band holds the distance
// limits for fast and slow roads. Armed flags and the nodes last announced persist between calls
// so that a turn prompt is not repeated, and Reset must clear them before a new route. The
// finished text sits in one member buffer that the guide info points to.
struct Band {
  float startFar, startNear, startDest;
  float farArm, midArm, nearArm;
  float closeMin, nearMin;
  // 1520 on the fast band, 470 on the slow one.
  float FarLower() const { return (farArm + midArm) / 2; }
  // 660 on the fast band, 210 on the slow one.
  float MidLower() const { return (midArm + nearArm) / 2; }
};

// Values are matched to Band's fields by position, so a field inserted or moved there must be
// followed in both rows.
const Band kFast = {1000, 150, 100, 2020, 1020, 300, 50, 150};
const Band kSlow = {300, 50, 50, 620, 320, 100, 20, 50};

const Band& BandOf(int level) { return level <= 1 ? kFast : kSlow; }

bool Same(ST_GEO_PTXY a, ST_GEO_PTXY b) { return a.x == b.x && a.y == b.y; }

std::wstring Filled(const wchar_t* text, float metres) {
  // The fraction is dropped, so anything under one metre becomes 0 and yields an empty distance
  // text.
  const std::wstring distance = FormatVoiceDistance(static_cast<int>(metres));
  const wchar_t* args[1] = {distance.c_str()};
  return SubstitutePrompt(text, args, 1);
}

}  // namespace

std::wstring FormatVoiceDistance(int m) { return FormatVoiceDistance(m, VL_CFG_GetDisUnit(), VL_CFG_GetLanguage()); }

std::wstring FormatVoiceDistance(int m, EN_VL_DisUnit disUnit, EN_VL_Language language) {
  if (m <= 0) return std::wstring();
  const bool english = language == EN_VL_LANG_ENGLISH;
  char buf[32];
  // The unit's word, singular and plural ("1 mile", "0.6 miles").
  const wchar_t* one = nullptr;
  const wchar_t* many = nullptr;
  if (disUnit == EN_VL_DISUNIT_IMPERIAL) {
    if (static_cast<float>(m) < 160.92694f) {
      int feet = static_cast<int>(m * 3.280839895013123);
      // Below 100 feet it rounds down to tens, above that to the nearest hundred: 25 m is 82 feet
      // and is said as 80, 50 m is 164 and is said as 200.
      feet = feet < 100 ? feet / 10 * 10 : (feet + 50) / 100 * 100;
      std::snprintf(buf, sizeof(buf), "%d", feet);
      one = english ? L" foot" : L"英尺";
      many = english ? L" feet" : L"英尺";
    } else {
      if (static_cast<float>(m) < 16092.694f)
        std::snprintf(buf, sizeof(buf), "%0.1f", m * 0.0006213999967935761);
      else
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(m * 0.0006213999967935761));
      one = english ? L" mile" : L"英里";
      many = english ? L" miles" : L"英里";
    }
  } else if (disUnit == EN_VL_DISUNIT_NAUTICAL) {
    // As the navigation panel shows them: two decimals below 10.
    const double nm = m / 1852.0;
    std::snprintf(buf, sizeof(buf), nm < 10 ? "%.2f" : "%.0f", nm);
    one = english ? L" nautical mile" : L"海里";
    many = english ? L" nautical miles" : L"海里";
  } else if (m < 1000) {
    // Rounds down to tens, so 347 m is said as 340.
    std::snprintf(buf, sizeof(buf), "%d", m / 10 * 10);
    one = english ? L" metre" : L"米";
    many = english ? L" metres" : L"米";
  } else {
    if (m < 10000) {
      const float km = static_cast<float>(m) * 0.01f * 0.1f;
      std::snprintf(buf, sizeof(buf), "%0.1f", static_cast<double>(km));
      const size_t n = std::strlen(buf);
      // "3.0" is said as "3".
      if (n >= 2 && buf[n - 1] == '0' && buf[n - 2] == '.') buf[n - 2] = '\0';
    } else {
      std::snprintf(buf, sizeof(buf), "%d", m / 1000);
    }
    one = english ? L" kilometre" : L"公里";
    many = english ? L" kilometres" : L"公里";
  }
  std::wstring out;
  // The buffer holds only digits and a point, so widening each char is enough.
  for (const char* p = buf; *p; ++p) out += static_cast<wchar_t>(*p);
  // The singular depends on the printed text, not the distance: 1000 m prints as "1" and takes
  // "kilometre", while "1.2" takes the plural.
  return out + (std::strcmp(buf, "1") == 0 ? one : many);
}

CGuideVoice& CGuideVoice::Instance() {
  static CGuideVoice s_voice;
  return s_voice;
}

void CGuideVoice::Reset(int mode) {
  m_szText[0] = L'\0';
  m_bFarArmed = m_bMidArmed = m_bNearArmed = 0;
  // Lets the next MakeVoice call give the start prompt, once.
  m_bStartPending = 1;
  m_bKeepStraightSaid = 0;
  m_nMode = mode;
  // {0, 0} stands for "no guide node yet"; TurnPrompt relies on it to recognise the first node of
  // a route.
  m_ptLastNode = {0, 0};
  m_fTravelled = 0;
  m_ptFar = m_ptMid = m_ptNear = {0, 0};
  m_nKind = 0;
}

const wchar_t* CGuideVoice::GetFixedText(int n) { return GetFixedText(n, kPromptChinese); }

// Callers here use 0 for the start, 1 for the arrival and 2 for the keep-straight text. Other
// indices give an empty string.
const wchar_t* CGuideVoice::GetFixedText(int n, int language) {
  return n >= 0 && n <= 2 ? PromptWordsOf(language).fixed[n] : L"";
}

void CGuideVoice::SetText(const std::wstring& text) {
  // A long text is cut to the buffer, never written past it.
  Mwstrcopy_s(m_szText, text.c_str(), kTextUnits);
}

bool CGuideVoice::StartPrompt(ST_Guide_Info& s) {
  if (!m_bStartPending) return false;
  // Cleared before a text is chosen, so the start prompt gets a single attempt whatever comes of
  // it.
  m_bStartPending = 0;
  const Band& band = BandOf(s.byRoadLevel);
  const float d = s.fNextBrakeDis;
  std::wstring text;
  // On the fast band, 400 m to the turn uses the mid text and 100 m the near text. At 1500 m the
  // else branch speaks the distance to the destination instead, provided that is over 100 m.
  if (d < band.startFar || s.bInMobile) {
    if (d >= band.startNear && d < band.startFar)
      text = Filled(s.pMidVoice, d);
    else if (d < band.startNear && s.pNearVoice)
      text = s.pNearVoice;
  } else if (s.fDestDis > band.startDest) {
    text = Filled(GetFixedText(0, PromptLanguage()), s.fDestDis);
  }
  SetText(text);
  m_nKind = EN_GUIDEVOICE_START;
  // True even if no case matched and the text is empty; arrival and turn prompts are then not
  // tried in this call.
  return true;
}

bool CGuideVoice::ArrivalPrompt(const ST_Guide_Info& s) {
  const float radius = m_nMode == 1 ? 10.0f : s.byRoadLevel == 0 ? 100.0f : 50.0f;
  // The negated test also rejects a NaN distance. No flag records the arrival, so this holds on
  // every call within the radius.
  if (!(s.fDestDis <= radius)) return false;
  SetText(GetFixedText(1, PromptLanguage()));
  m_nKind = EN_GUIDEVOICE_ARRIVAL;
  return true;
}

bool CGuideVoice::TurnPrompt(const ST_Guide_Info& s, CGIS_NetworkPath* path) {
  if (!path || s.nGuideNodeIdx < 0 || s.nGuideNodeIdx >= path->GetPathPointCount() || !path->GetPathPointList())
    return false;
  const ST_GEO_PTXY p = path->GetPathPointList()[s.nGuideNodeIdx]->GetPathpointPosition();
  // A shift of up to 9 units on both axes still counts as the same node. The Same checks below
  // need exact equality.
  if (std::abs(p.x - m_ptLastNode.x) > 9 || std::abs(p.y - m_ptLastNode.y) > 9) {
    // A new guide node: every prompt may come again; at the first node of
    // the route only the far prompt (the start prompt said the rest).
    if (m_ptLastNode.x != 0 || m_ptLastNode.y != 0) {
      m_bFarArmed = m_bMidArmed = m_bNearArmed = 1;
    } else {
      m_bMidArmed = m_bNearArmed = 0;
    }
    m_ptLastNode = p;
  }

  const Band& band = BandOf(s.byRoadLevel);
  const float d = s.fNextBrakeDis;
  const wchar_t* chosen = nullptr;
  int kind = 0;
  if (s.bInMobile) {
    if (d > band.nearArm) m_bNearArmed = 1;
    // Too soon after the last turn or too close to the next one, nothing is said; both limits are
    // 50 m on the fast band.
    if (m_fTravelled < band.closeMin || d < band.closeMin) return false;
    if (m_bMidArmed && d > band.MidLower()) {
      if (Same(p, m_ptMid)) return false;
      m_ptMid = p;
      m_bMidArmed = 0;
      chosen = s.pMidVoice;
      kind = EN_GUIDEVOICE_MID;
    }
    if (m_bNearArmed && d < band.nearArm) {
      if (Same(p, m_ptNear)) return false;
      m_bNearArmed = 0;
      chosen = s.pNearVoice;
      kind = EN_GUIDEVOICE_NEAR;
    }
  } else {
    // The sum equals the leg length, since MakeVoice sets m_fTravelled to leg minus d. When no
    // turn entry was found the leg is 0, so this also keeps turn prompts silent.
    if (m_fTravelled + d <= 190.0f) return false;  // a short leg is not announced
    // A prompt is armed while still beyond its limit and spoken once inside its window. On the
    // fast band 2100 m arms all three; far can then come at 1900, mid at 1000 and near at 280.
    // Starting a route 200 m from its first turn arms none of them, so that near prompt stays
    // silent.
    if (d > band.farArm) m_bFarArmed = 1;
    if (d > band.midArm) m_bMidArmed = 1;
    if (d > band.nearArm) m_bNearArmed = 1;
    if (m_fTravelled < 20.0f || d < band.nearMin) return false;
    if (d >= band.FarLower() && d <= band.farArm) {
      if (Same(p, m_ptFar)) return false;
      // Recorded even when the prompt is not armed, so entering the window settles the far prompt
      // for this node.
      m_ptFar = p;
      // Between 2000 and 2020 m on the fast band the keep-straight test below is also true;
      // without this flag it would replace the far text just chosen.
      m_bKeepStraightSaid = 1;
      if (m_bFarArmed) {
        m_bFarArmed = 0;
        chosen = s.pFarVoice;
        kind = EN_GUIDEVOICE_FAR;
      }
    }
    if (d >= band.MidLower() && d <= band.midArm) {
      if (Same(p, m_ptMid)) return false;
      m_ptMid = p;
      // Being near a turn makes keep-straight available again for the next long leg.
      m_bKeepStraightSaid = 0;
      if (m_bMidArmed) {
        m_bMidArmed = 0;
        chosen = s.pMidVoice;
        kind = EN_GUIDEVOICE_MID;
      }
    }
    if (d <= band.nearArm) {
      if (Same(p, m_ptNear)) return false;
      m_ptNear = p;
      m_bKeepStraightSaid = 0;
      if (m_bNearArmed) {
        m_bNearArmed = 0;
        chosen = s.pNearVoice;
        kind = EN_GUIDEVOICE_NEAR;
      }
    }
    // Said once per long stretch: the flag stays set until a mid or near window is entered.
    if (d > 2000.0f && !m_bKeepStraightSaid) {
      chosen = GetFixedText(2, PromptLanguage());
      m_bKeepStraightSaid = 1;
      kind = EN_GUIDEVOICE_STRAIGHT;
    }
  }
  if (!kind) return false;
  SetText(Filled(chosen, d));
  m_nKind = kind;
  return true;
}

int CGuideVoice::MakeVoice(ST_Guide_Info& s, CGIS_NetworkPath* path) {
  float leg = 0;
  if (path && s.nTurnPos >= 0 && s.nTurnPos < path->GetTurnInfoCount() && path->GetTurnInfoList())
    leg = path->GetTurnInfoList()[s.nTurnPos]->fLength;
  // A 1200 m leg with 900 m left gives 300 m travelled. Must be set before TurnPrompt, which reads
  // it.
  m_fTravelled = leg - s.fNextBrakeDis;
  s.nVoiceKind = EN_GUIDEVOICE_NONE;
  s.pVoiceText = nullptr;
  m_nKind = 0;
  // The order matters: evaluation stops at the first success, so a pending start prompt wins over
  // arrival, and arrival over a turn. TurnPrompt's arming is skipped on those calls.
  const bool made = StartPrompt(s) || ArrivalPrompt(s) || TurnPrompt(s, path);
  if (!made) return 0;
  s.nVoiceKind = m_nKind;
  // Points into this object's buffer, so the text lasts only until the next prompt or Reset
  // overwrites it.
  s.pVoiceText = m_szText;
  return 1;
}

int CGuideVoice::MakeVoice(ST_Guide_Info& s) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CNavGuide* guide = control ? static_cast<CNavGuide*>(control->PeekSysTool(EN_TOOL_GUIDE)) : nullptr;
  CGIS_NetworkRoute* route = guide ? guide->GetRouteInfo() : nullptr;
  // If the controller, guide or route is absent the path is null: start and arrival prompts still
  // work, turn prompts do not.
  return MakeVoice(s, route ? route->GetNetworkPath() : nullptr);
}

}  // namespace sde
