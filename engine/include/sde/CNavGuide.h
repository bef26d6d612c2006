/*
 * CNavGuide.h — the guidance tool (engine tool 4).  It follows the vehicle
 * along the active path of the current route and keeps, for every matched
 * fix, what the guidance snapshot publishes: the far, mid and near prompt
 * texts of the next manoeuvre, the current and next road names, distances
 * and directions to the next manoeuvre and to the destination, remaining
 * times, the road level, the exit number of a counted exit, the service
 * areas ahead on a motorway and the toll stations and tunnel entrances on
 * the route (guide points).  It does not speak: CGuideVoice picks the
 * prompt from the texts prepared here.
 *
 * Cost per fix does not grow with the route: InitNavigate measures the
 * path once (path metres and travel seconds from the start to every point,
 * the way-point marks, the motorway signs), and the tool keeps the index of the current turn
 * entry and of the next guide point as the vehicle moves, so a fix reads
 * distances, times and the next manoeuvre without walking the route.  A
 * fix behind the last one (the match jumped back) steps these indexes
 * back to the manoeuvre now ahead; a new route starts them over.
 *
 * Units: metres, seconds, radians (counter-clockwise from east) for the
 * angles; positions map units (1e-5 degree); texts wchar_t Unicode.  Times
 * use one speed per road class (TravelSecondsPerMetre).
 *
 * Threads: the route worker installs a route (SetRouteInfo, InitNavigate)
 * while the fix handler runs GetNavigateVoice.  The setters, InitNavigate,
 * GetNavigateVoice, GetVoicePosition and GetDisToNextNode take the
 * navigation lock (CNavLock, sde/CMiniLocation.h) inside; a caller that
 * reads several values of one fix holds it around them.
 */
#ifndef SDE_CNAVGUIDE_H
#define SDE_CNAVGUIDE_H

#include <cstdint>
#include <string>
#include <vector>

#include "sde/GeoTypes.h"
#include "sde/GuideInfo.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CGIS_NetworkRoute;
class CGIS_NetworkPath;

/* A toll station (kind 0) or tunnel entrance (kind 1) on the route. */
struct ST_GUIDE_PT_VOICE {
  float fDis;     // metres from the vehicle; -1 when passed or not yet known
  float fToNext;  // path metres to the next guide point; 0 for the last
  int32_t nType;
  int32_t nIndex;  // path-point index
  wchar_t szText[32];
};

/* Seconds per metre of a road class (0 highest; classes above 11 count as
 * 11). */
float TravelSecondsPerMetre(int roadClass);

class CNavGuide : public IGIS_Tool {
 public:
  /* Guidance states. */
  enum { EN_STATE_PLAIN = 0, EN_STATE_CLOSE = 1, EN_STATE_INSIDE = 2, EN_STATE_EXIT = 3 };

  CNavGuide();
  ~CNavGuide() override;

  void SetRouteInfo(CGIS_NetworkRoute* route);
  CGIS_NetworkRoute* GetRouteInfo() const { return m_pRoute; }

  /* 0 without a route; else resets the state, builds the guide points,
   * sets the remaining and destination times to the whole path's and
   * returns 1. */
  int InitNavigate();
  /* The per-fix update for the matched position, the path-point index of
   * the match and the match state (0 none, 1 on road, 2 near the route,
   * 3 off the route).  0 for a negative or out-of-path index and at the
   * end of the route; else 1. */
  int GetNavigateVoice(ST_GEO_PTXY position, int pathIndex, int matchState);

  /* The texts of the next manoeuvre in the prompt language (the engine's
   * setting when this is called). */
  const wchar_t* GetFarVoice() const { return m_far[Language()].c_str(); }
  const wchar_t* GetMidVoice() const { return m_mid[Language()].c_str(); }
  const wchar_t* GetNearVoice() const { return m_near[Language()].c_str(); }
  const wchar_t* GetCurRName() const { return m_curName.c_str(); }
  const wchar_t* GetNextRName() const { return m_nextName.c_str(); }
  float GetNextBrakeDis() const { return m_fNextBrakeDis; }
  float GetDestDis() const { return m_fDestDis; }
  float GetDisToNextNode() const;
  float GetNextBrakeAng() const { return m_fNextBrakeAng; }
  float GetDestAng() const { return m_fDestAng; }
  /* Current index and guide node. */
  void GetVoicePosition(int& current, int& guideNode) const;
  int GetNextNodePos() const { return m_nNextNode; }
  int GetTLPosition() const { return m_nTurnPos; }
  int IsInMobile() const { return m_bCloseFollow; }
  int GetGuideState() const { return m_nState; }
  uint8_t GetCurrentRoadLevel() const { return m_byRoadLevel; }
  uint8_t GetBrakeType() const { return m_byExitForm; }
  uint8_t GetRNum() const { return m_byExitNum; }
  int GetNextBrakeTime() const { return static_cast<int>(m_fNextBrakeTime); }
  int GetDestTime() const { return static_cast<int>(m_fDestTime); }

  void SetFreeWayOnlyService(int only);
  const ST_FREEWAYMODE& GetFreeWayModeInfo() const { return m_freeway; }

  /* The first guide point ahead (distance not negative), else null. */
  const ST_GUIDE_PT_VOICE* GetGuidePtVoice() const;
  /* 1 with `first` at the first guide point, 0 when there are none. */
  int GetGuidePtVoiceList(const ST_GUIDE_PT_VOICE*& first, int unused) const;
  const std::vector<ST_GUIDE_PT_VOICE>& GuidePoints() const { return m_guidePts; }

  /* Path metres from the point at `index` to the end (the point itself
   * not counted). */
  static float GetRouteLen(CGIS_NetworkRoute* route, int index);
  /* Travel seconds over the nodes and marks after `start` up to `end`;
   * 0 unless 0 <= start < end < point count. */
  static float GetRouteTime(CGIS_NetworkRoute* route, int start, int end);
  /* FormatVoiceDistance of the whole metres into out (cut to capacity). */
  static void DisToString(float metres, wchar_t* out, int capacity);
  /* Side of the route's last way point against the last leg: -1 left,
   * 1 right, 0 on the line or when the path has no leg. */
  int DestToRoad() const;

 private:
  CGIS_NetworkPath* Path() const;
  void ResetState();
  void BuildGuidePoints();
  void TakeNextEntry(int index);  // CalculateVoicePosition3
  void RebuildStretch(int index);
  void FindNames(int index);
  void CorrectSide(int index);
  void FindRoadLevel(int index);
  void FindFreeWay();
  void UpdateGuidePoints(int index, bool back);
  void UpdateTimes();
  void MeasurePath();
  bool PathMeasured() const;
  void StepBack(int index);
  /* Path metres and travel seconds over the nodes and marks after a up to
   * b (0 unless a < b), from the measured path. */
  float Metres(int a, int b) const;
  float Seconds(int a, int b) const;

  CGIS_NetworkRoute* m_pRoute;
  static int Language();
  void ClearTexts();

  static const int kLanguages = 2;  // Chinese, English: the prompt languages
  std::wstring m_far[kLanguages], m_mid[kLanguages], m_near[kLanguages];
  std::wstring m_curName, m_nextName;
  float m_fNextBrakeDis;
  float m_fDestDis;
  float m_fRemainAfter;
  float m_fDisToNextNode;
  float m_fNextBrakeAng;
  float m_fDestAng;
  int m_nCurIndex;
  int m_nNextNode;
  int m_nGuideNode;
  int m_nCompEnd;
  int m_nState;
  int m_nTurnPos;
  int m_bCloseFollow;
  uint8_t m_byRoadLevel;
  uint8_t m_byExitForm;
  uint8_t m_byExitNum;
  ST_FREEWAYMODE m_freeway;
  int m_nStretchStart;
  int m_nStretchEnd;
  std::vector<float> m_stretch;
  std::vector<ST_GUIDE_PT_VOICE> m_guidePts;
  float m_fNextBrakeTime;
  float m_fDestTime;
  float m_fRemainTime;
  float m_fTimeToGuide;
  int m_nTimeGuide;
  int m_nTimeNode;
  // The measured path: what it was measured from, then per point the path
  // metres and travel seconds from the start (doubles, so long routes keep
  // their centimetres), the indexes of the intermediate and destination
  // marks, of the motorway nodes with a sign and of the nodes off the
  // motorway (class above 1).
  const void* m_measuredList;
  int m_measuredCount;
  std::vector<double> m_metresAt;
  std::vector<double> m_secondsAt;
  std::vector<int> m_marks;
  std::vector<int> m_signs;
  std::vector<int> m_offMotorway;
  size_t m_nextGuidePt;  // first guide point after the current index
};

}  // namespace sde

#endif  // SDE_CNAVGUIDE_H
