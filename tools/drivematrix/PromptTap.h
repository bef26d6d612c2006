/*
 * PromptTap.h — the road engine port the drive matrix installs for its
 * runs: every call goes on to the engine's own port unchanged, but the
 * prompts the navigator hands to the speech stand-in are kept as text (in
 * the order given) for the matrix to read beside the header, not spoken.
 *
 * It forwards every function of IRoadEnginePort, those with a default
 * too: a function added there must be forwarded here, or the navigator
 * would get the default in place of the engine's answer.
 *
 * Threads: Speak and Take on the GUI thread (the navigator's); the rest
 * forward on whatever thread calls them.  Install one at a time.
 */
#ifndef TOOLS_DRIVEMATRIX_PROMPTTAP_H
#define TOOLS_DRIVEMATRIX_PROMPTTAP_H

#include <string>
#include <vector>

#include "RoadEnginePort.h"

namespace drivematrix {

class PromptTap : public IRoadEnginePort {
 public:
  /* Installs itself over the port installed now; the destructor puts that
   * port back. */
  PromptTap();
  ~PromptTap() override;
  PromptTap(const PromptTap&) = delete;
  PromptTap& operator=(const PromptTap&) = delete;

  /* The prompts given since the last call, oldest first. */
  std::vector<std::wstring> Take();

  bool HasRouting() override { return inner_->HasRouting(); }
  sde::CGIS_FeatureRoute* CreateRouteFeature(int id) override { return inner_->CreateRouteFeature(id); }
  bool AddWayPoint(sde::CGIS_FeatureRoute* route, const tag_ST_WAYPOINT& wp) override {
    return inner_->AddWayPoint(route, wp);
  }
  bool DeleteRouteFeature(sde::CGIS_FeatureRoute* route) override {
    return inner_->DeleteRouteFeature(route);
  }
  int CalcProgress() override { return inner_->CalcProgress(); }
  bool CanCalculate(sde::CGIS_FeatureRoute* route) override { return inner_->CanCalculate(route); }
  sde::CRutObject* PrepareCalculation(sde::CGIS_FeatureRoute* route,
                                      sde::tagENROUTEPREFERENCE preference) override {
    return inner_->PrepareCalculation(route, preference);
  }
  void ReleaseRoadCopy(sde::CRutObject* road) override { inner_->ReleaseRoadCopy(road); }
  int CalcRoute(sde::EnSysErrorCode& error) override { return inner_->CalcRoute(error); }
  void CalcStop() override { inner_->CalcStop(); }
  void InstallCalculated(sde::CGIS_FeatureRoute* route) override { inner_->InstallCalculated(route); }
  void NavLock() override { inner_->NavLock(); }
  void NavUnlock() override { inner_->NavUnlock(); }
  bool HasGuidance() override { return inner_->HasGuidance(); }
  bool HasMatcher() override { return inner_->HasMatcher(); }
  int PathPointCount(sde::CGIS_FeatureRoute* route) override { return inner_->PathPointCount(route); }
  bool PathLength(sde::CGIS_FeatureRoute* route, double& metres, double& mainMetres) override {
    return inner_->PathLength(route, metres, mainMetres);
  }
  bool WayAhead(sde::CGIS_FeatureRoute* route, double metres, sde::ST_GEO_PTXY& from,
                sde::ST_GEO_PTXY& to) override {
    return inner_->WayAhead(route, metres, from, to);
  }
  bool OnRoundabout(sde::CGIS_FeatureRoute* route, double metres) override {
    return inner_->OnRoundabout(route, metres);
  }
  int PlaceOnPath(sde::CGIS_FeatureRoute* route, const sde::ST_GEO_PTXY& at, double course, double reach,
                  int& segment, sde::ST_GEO_PTXY& foot) override {
    return inner_->PlaceOnPath(route, at, course, reach, segment, foot);
  }
  void ResumeGuidance(sde::CGIS_FeatureRoute* route, int segment, const sde::ST_GEO_PTXY& at) override {
    inner_->ResumeGuidance(route, segment, at);
  }
  void StartGuidance(sde::CGIS_FeatureRoute* route) override { inner_->StartGuidance(route); }
  void ClearNavMatchState(int mode) override { inner_->ClearNavMatchState(mode); }
  int MatchRoad(const sde::ST_GEO_PTXY& fix, sde::ST_GEO_PTXY& matched, double speed, double& course,
                int64_t time, double altitude, float hdop) override {
    return inner_->MatchRoad(fix, matched, speed, course, time, altitude, hdop);
  }
  bool RoadUnderFix() override { return inner_->RoadUnderFix(); }
  void SetStartCourse(const sde::ST_GEO_PTXY& at, double course, bool turnRound, double reach) override {
    inner_->SetStartCourse(at, course, turnRound, reach);
  }
  uint32_t MatchedRoad() override { return inner_->MatchedRoad(); }
  int RoadsMeeting(uint32_t a, uint32_t b) override { return inner_->RoadsMeeting(a, b); }
  const wchar_t* UTurnWords(int metres) override { return inner_->UTurnWords(metres); }
  void SetRoutesUnfollowed(int count) override { inner_->SetRoutesUnfollowed(count); }
  void CalGuideInfo(const sde::ST_GEO_PTXY& matched) override { inner_->CalGuideInfo(matched); }
  bool CalGuideInfoAtStart() override { return inner_->CalGuideInfoAtStart(); }
  void KeepStartPromptDue() override { inner_->KeepStartPromptDue(); }
  const sde::ST_Guide_Info* GuideInfo() override { return inner_->GuideInfo(); }
  int GetOtherMatchRut(sde::CRutObject* roads[3], int& count) override {
    return inner_->GetOtherMatchRut(roads, count);
  }
  int ChangeRutReMatch(sde::CRutObject* road, sde::ST_GEO_PTXY& position, double& course) override {
    return inner_->ChangeRutReMatch(road, position, course);
  }
  const char* RoadAnnotation(sde::CRutObject* road) override { return inner_->RoadAnnotation(road); }
  void ShowRoute(sde::CGIS_FeatureRoute* route) override { inner_->ShowRoute(route); }
  void SetViewsNavMode(int on) override { inner_->SetViewsNavMode(on); }
  void ClearViews() override { inner_->ClearViews(); }
  /* Kept, not spoken: the matrix reads the text, and synthesising every
   * prompt of hundreds of drives would only cost time. */
  void Speak(const wchar_t* text) override;

 private:
  IRoadEnginePort* inner_;
  std::vector<std::wstring> spoken_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_PROMPTTAP_H
