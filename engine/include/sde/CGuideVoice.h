/*
 * CGuideVoice.h — the voice-prompt state of guidance: once per guidance
 * snapshot it decides whether a prompt is due (start of navigation,
 * arrival, or the far, mid or near prompt of the next manoeuvre, or "keep
 * straight") and writes its text, completed with the spoken distance.
 * FormatVoiceDistance is the distance text of every prompt.
 *
 * The engine has one state (Instance), reset whenever a route is handed
 * to guidance.  Distances are metres, compared in single precision;
 * positions are map units (1e-5 degree).  The two distance bands: road
 * level 0 and 1 (fast) and every other level (slow).
 *
 * Threads: no lock of its own; it runs inside the snapshot refresh, under
 * the navigation lock.
 */
#ifndef SDE_CGUIDEVOICE_H
#define SDE_CGUIDEVOICE_H

#include <string>

#include "sde/GeoTypes.h"
#include "sde/GuideInfo.h"
#include "sde/VL_MapDataApi.h"

namespace sde {

class CGIS_NetworkPath;

/* The spoken distance of `metres` (whole metres) in the engine's distance
 * unit and prompt language (VL_CFG_GetDisUnit, VL_CFG_GetLanguage):
 * "990米", "1.5公里", "12公里", "500英尺", "0.6英里", "12英里", "0.27海里";
 * in English "990 metres", "1 kilometre", "500 feet", "0.6 miles",
 * "0.27 nautical miles"; empty for 0 and below. */
std::wstring FormatVoiceDistance(int metres);
std::wstring FormatVoiceDistance(int metres, EN_VL_DisUnit unit, EN_VL_Language language);

class CGuideVoice {
 public:
  static const int kTextUnits = 256;

  CGuideVoice() { Reset(1); }

  /* The engine's one prompt state. */
  static CGuideVoice& Instance();

  /* Empty text, nothing armed, positions 0, the start prompt pending;
   * mode: the match type the route was handed over with (1 tolerant,
   * 2 route). */
  void Reset(int mode);

  /* Builds the prompt of this snapshot from its distances, road level,
   * close-follow flag, guide node, turn position and texts, with the
   * path of the guidance tool's route; sets the snapshot's prompt kind
   * and text (null when none).  1 when a prompt was made. */
  int MakeVoice(ST_Guide_Info& snapshot);
  /* The same with the path given (null: no turn list, no guide node). */
  int MakeVoice(ST_Guide_Info& snapshot, CGIS_NetworkPath* path);

  /* 0 "开始导航，行驶%s到达目的地", 1 "目的地已到达", 2
   * "在听到下一提示前请直行"; any other number an empty text.  With a
   * language: the same texts in it (0 Chinese, 1 English). */
  static const wchar_t* GetFixedText(int n);
  static const wchar_t* GetFixedText(int n, int language);

  const wchar_t* GetText() const { return m_szText; }

  /* The start prompt is made again by the next MakeVoice (a snapshot made
   * for the route's start, not for the vehicle, said nothing). */
  void KeepStartDue() { m_bStartPending = 1; }

 private:
  bool StartPrompt(ST_Guide_Info& s);
  bool ArrivalPrompt(const ST_Guide_Info& s);
  bool TurnPrompt(const ST_Guide_Info& s, CGIS_NetworkPath* path);
  void SetText(const std::wstring& text);

  wchar_t m_szText[kTextUnits];
  int m_bFarArmed;
  int m_bMidArmed;
  int m_bNearArmed;
  int m_bStartPending;
  int m_bKeepStraightSaid;
  int m_nMode;
  ST_GEO_PTXY m_ptLastNode;
  float m_fTravelled;
  ST_GEO_PTXY m_ptFar;
  ST_GEO_PTXY m_ptMid;
  ST_GEO_PTXY m_ptNear;
  int m_nKind;
};

}  // namespace sde

#endif  // SDE_CGUIDEVOICE_H
