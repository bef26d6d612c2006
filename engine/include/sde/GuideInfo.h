/*
 * GuideInfo.h — the guidance snapshot ST_Guide_Info that the navigation
 * library reads on every matched fix, and the motorway information
 * ST_Guide_FWMode with its service areas ahead.
 *
 * Text pointers point into the guidance tool's strings and the guidance
 * statics; they stay valid until the next refresh.  Distances in metres,
 * angles in whole degrees (counter-clockwise from east), road level 0 the
 * highest class.
 *
 * Threads: plain records; whoever refreshes or reads one holds the
 * navigation lock.
 */
#ifndef SDE_GUIDEINFO_H
#define SDE_GUIDEINFO_H

#include <cstdint>

namespace sde {

/* Prompt kinds of the snapshot (field nVoiceKind). */
enum EnGuideVoiceKind {
  EN_GUIDEVOICE_NONE = 0,
  EN_GUIDEVOICE_START = 1,
  EN_GUIDEVOICE_NEAR = 2,
  EN_GUIDEVOICE_MID = 3,
  EN_GUIDEVOICE_FAR = 4,
  EN_GUIDEVOICE_STRAIGHT = 5,
  EN_GUIDEVOICE_ARRIVAL = 6
};

struct ST_Guide_Info {
  wchar_t* pFarVoice;
  wchar_t* pMidVoice;
  wchar_t* pNearVoice;
  wchar_t* pVoiceText;  // the prompt made for this fix, else null
  int32_t nVoiceKind;   // EnGuideVoiceKind
  wchar_t* pTipText;
  wchar_t* pCurRName;
  wchar_t* pNextRName;
  float fDisToNextNode;
  float fNextBrakeDis;  // to the next manoeuvre
  float fDestDis;
  int32_t nNextBrakeAng;
  int32_t nDestAng;
  int32_t nTurnIcon;
  int32_t bInMobile;  // close-follow manoeuvre
  int32_t nCurPathIdx;
  int32_t nGuideNodeIdx;
  int32_t nTurnPos;  // index of the current turn-list entry
  uint8_t byRoadLevel;
};

/* One service area or exit sign ahead on a motorway. */
struct ST_FREEWAY_ENTRY {
  int32_t bSameRoad;
  float fDistance;  // metres
  wchar_t szText[64];
};

struct ST_FREEWAYMODE {
  int32_t bOnlyService;  // list only signs that name a service area
  int32_t nCount;
  ST_FREEWAY_ENTRY entries[3];
};
typedef ST_FREEWAYMODE ST_Guide_FWMode;

}  // namespace sde

#endif  // SDE_GUIDEINFO_H
