/*
 * TrackScreens.cpp — the track screens' entries in the window factory.
 */
#include "CTrackMgrWnd.h"
#include "CTrackRecSetWnd.h"
#include "CTrackSetWnd.h"
#include "CTrackSliceWnd.h"
#include "CWndMng.h"
#include "TrackScreenKit.h"

// Gives the window factory one creator for each of the four track window types, 12 to 15. A
// creator captures nothing and returns a new window built from the parent and type it is called
// with.
void RegisterTrackScreens() {
  using namespace userscreens;
  RegisterWndCreator(kWndTrackMgr, [](CUWnd* p, int type) -> CBaseWnd* { return new CTrackMgrWnd(p, type); });
  RegisterWndCreator(kWndTrackSlice, [](CUWnd* p, int type) -> CBaseWnd* { return new CTrackSliceWnd(p, type); });
  RegisterWndCreator(kWndTrackSet, [](CUWnd* p, int type) -> CBaseWnd* { return new CTrackSetWnd(p, type); });
  RegisterWndCreator(kWndTrackRecSet, [](CUWnd* p, int type) -> CBaseWnd* { return new CTrackRecSetWnd(p, type); });
}
