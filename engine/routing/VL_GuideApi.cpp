/*
 * VL_GuideApi.cpp — see sde/VL_GuideApi.h.
 *
 * Statics of the interface: the snapshot, the tip buffer and the motorway
 * copy.  They are written only under the navigation lock.
 */
#include "sde/VL_GuideApi.h"

#include <cstring>
#include <cwchar>

#include "PromptText.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGuideVoice.h"
#include "sde/CMiniLocation.h"
#include "sde/CNavGuide.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace sde {

namespace {

const int kTipUnits = 256;

ST_Guide_Info g_snapshot;
wchar_t g_tip[kTipUnits];
ST_Guide_FWMode g_freeway;

template <class T>
T* Tool(EnSysTools which) {
  CSDEControler* control = CSDEControler::GetSDEControl();
  return control ? static_cast<T*>(control->GetSysTool(which)) : nullptr;
}

/* Radians to whole degrees as the navigation library expects them. */
int32_t Degrees(float radians) {
  const float half = radians * 180.0f;
  return static_cast<int32_t>(static_cast<double>(half) * (1.0 / 3.14159265358979323846));
}

/* The text after the first "%s" of an entry's mid text in the prompt
 * language, null without one; an arrival's text is cut before its side of
 * the road (the character ahead of "位于", or the English ", on the
 * left"/", on the right"), and to nothing when "位于" starts it.  An
 * English text loses the ", " that follows its distance. */
wchar_t* TipText(const ST_TURN_INFO& entry) {
  // The English text when there is one, else the Chinese with its rules.
  const int language = PromptLanguage() == kPromptEnglish && entry.pEnText[1] ? kPromptEnglish : kPromptChinese;
  const wchar_t* mid = TurnText(entry, 1, language);
  const wchar_t* at = mid ? std::wcsstr(mid, L"%s") : nullptr;
  if (!at) return nullptr;
  at += 2;
  if (language == kPromptEnglish)
    while (*at == L',' || *at == L' ') ++at;
  Mwstrcopy_s(g_tip, at, kTipUnits);
  if (entry.byKind == 5 && language == kPromptEnglish) {
    const PromptWords& words = PromptWordsOf(language);
    for (const wchar_t* suffix : {words.leftSide, words.rightSide})
      if (wchar_t* side = std::wcsstr(g_tip, suffix)) *side = L'\0';
  } else if (entry.byKind == 5) {
    wchar_t* side = std::wcsstr(g_tip, PromptWordsOf(language).sideMark);
    if (side == g_tip)
      g_tip[0] = L'\0';
    else if (side)
      side[-1] = L'\0';
  }
  return g_tip;
}

}  // namespace

int GuideTurnIcon(const ST_TURN_INFO& entry, bool last) {
  const int kind = entry.byKind, dir = entry.byDirection;
  if (kind == 4) return 10;
  if (kind == 5) return last ? 12 : 11;
  if (dir == 5) return 9;
  if (kind == 1) return dir == 2 ? 3 : dir == 4 ? 5 : 4;
  if (kind == 2) return dir == 2 ? 6 : dir == 4 ? 8 : 7;
  if (kind == 3) return dir == 6 ? 1 : dir == 7 ? 2 : 0;
  return 0;
}

}  // namespace sde

using namespace sde;

extern "C" void VL_Guide_RouteInfo(CGIS_NetworkRoute* route, int matchType) {
  CNavLock lock;
  CNavGuide* guide = Tool<CNavGuide>(EN_TOOL_GUIDE);
  if (guide && route) {
    guide->SetRouteInfo(route);
    guide->InitNavigate();
  } else if (guide) {
    // Guidance stops: no refresh may read a route the caller is about to free.
    guide->SetRouteInfo(nullptr);
  }
  if (CMiniLocation* loc = Tool<CMiniLocation>(EN_TOOL_LOCATION)) {
    loc->ClearNavMatchState(0);
    loc->SetNetworkRoute(route);
  }
  CGuideVoice::Instance().Reset(matchType);
  std::memset(&g_snapshot, 0, sizeof(g_snapshot));
  g_tip[0] = L'\0';
}

extern "C" void VL_Guide_ResumeRoute(CGIS_NetworkRoute* route, int segment, ST_GEO_PTXY at) {
  CNavLock lock;
  CNavGuide* guide = Tool<CNavGuide>(EN_TOOL_GUIDE);
  CMiniLocation* loc = Tool<CMiniLocation>(EN_TOOL_LOCATION);
  if (!guide || !loc || !route) return;
  if (!loc->ResumeRoute(route, segment, at)) return;
  guide->SetRouteInfo(route);
  guide->InitNavigate();
  CGuideVoice::Instance().Reset(MATCHROAD_ROUTE);
  std::memset(&g_snapshot, 0, sizeof(g_snapshot));
  g_tip[0] = L'\0';
}

namespace {

/* The snapshot for a position at path point `index` in match state
 * `state`; 0 as VL_Guide_CalGuideInfo says. */
int FillSnapshot(CNavGuide* guide, ST_GEO_PTXY position, int index, int state) {
  if (!guide->GetNavigateVoice(position, index, state)) return 0;

  ST_Guide_Info& s = g_snapshot;
  s.pFarVoice = const_cast<wchar_t*>(guide->GetFarVoice());
  s.pMidVoice = const_cast<wchar_t*>(guide->GetMidVoice());
  s.pNearVoice = const_cast<wchar_t*>(guide->GetNearVoice());
  s.pCurRName = const_cast<wchar_t*>(guide->GetCurRName());
  s.pNextRName = const_cast<wchar_t*>(guide->GetNextRName());
  s.fDisToNextNode = guide->GetDisToNextNode();
  s.fNextBrakeDis = guide->GetNextBrakeDis();
  s.fDestDis = guide->GetDestDis();
  s.nNextBrakeAng = Degrees(guide->GetNextBrakeAng());
  s.nDestAng = Degrees(guide->GetDestAng());
  s.bInMobile = guide->IsInMobile();
  int current = 0, guideNode = 0;
  guide->GetVoicePosition(current, guideNode);
  s.nCurPathIdx = current;
  s.nGuideNodeIdx = guideNode;
  s.nTurnPos = guide->GetTLPosition();
  s.byRoadLevel = guide->GetCurrentRoadLevel();

  CGIS_NetworkPath* path = guide->GetRouteInfo()->GetNetworkPath();
  CGuideVoice::Instance().MakeVoice(s, path);

  ST_TURN_INFO** turns = path ? path->GetTurnInfoList() : nullptr;
  const int count = path ? path->GetTurnInfoCount() : 0;
  if (turns && s.nTurnPos >= 0 && s.nTurnPos < count && turns[s.nTurnPos]) {
    const ST_TURN_INFO& entry = *turns[s.nTurnPos];
    s.nTurnIcon = GuideTurnIcon(entry, s.nTurnPos == count - 1);
    s.pTipText = TipText(entry);
  }
  return 1;
}

}  // namespace

extern "C" int VL_Guide_CalGuideInfo(ST_GEO_PTXY position) {
  CNavLock lock;
  CMiniLocation* loc = Tool<CMiniLocation>(EN_TOOL_LOCATION);
  CNavGuide* guide = Tool<CNavGuide>(EN_TOOL_GUIDE);
  if (!loc || !guide || !guide->GetRouteInfo()) return 0;
  return FillSnapshot(guide, position, loc->GetPathPtPos(), loc->GetMatchState());
}

extern "C" int VL_Guide_CalGuideInfoAtStart(void) {
  CNavLock lock;
  CNavGuide* guide = Tool<CNavGuide>(EN_TOOL_GUIDE);
  CGIS_NetworkPath* path = guide && guide->GetRouteInfo() ? guide->GetRouteInfo()->GetNetworkPath() : nullptr;
  if (!path || path->GetPathPointCount() < 2 || !path->GetPathPointList()[0]) return 0;
  return FillSnapshot(guide, path->GetPathPointList()[0]->GetPathpointPosition(), 0, MATCH_ONROAD);
}

extern "C" void VL_Guide_KeepStartDue(void) {
  CNavLock lock;
  CGuideVoice::Instance().KeepStartDue();
}

extern "C" const wchar_t* VL_Guide_UTurnNowText(void) { return PromptWordsOf(PromptLanguage()).uTurnNow; }

extern "C" const wchar_t* VL_Guide_UTurnText(int metres) {
  constexpr int kNowMetres = 30;
  const PromptWords& words = PromptWordsOf(PromptLanguage());
  if (metres < kNowMetres) return words.uTurnNow;
  thread_local std::wstring text;
  text = SubstitutePrompt(words.uTurnAhead, {FormatVoiceDistance(metres)});
  return text.c_str();
}

extern "C" ST_Guide_Info* VL_Guide_GetGuideInfo(void) { return &g_snapshot; }

extern "C" void VL_Guide_SetFWOnlyService(int only) {
  if (CNavGuide* guide = Tool<CNavGuide>(EN_TOOL_GUIDE)) guide->SetFreeWayOnlyService(only);
}

extern "C" ST_Guide_FWMode* VL_Guide_GetFWModeInfo(void) {
  CNavLock lock;
  if (CNavGuide* guide = Tool<CNavGuide>(EN_TOOL_GUIDE)) g_freeway = guide->GetFreeWayModeInfo();
  return &g_freeway;
}
