/*
 * SearchScreens.cpp — see SearchScreens.h.
 */
#include "SearchScreens.h"

#include "CPoiSearchWnd.h"
#include "CQuickSpellWnd.h"
#include "CSearchMenuWnd.h"
#include "CSearchResultWnd.h"
#include "CWndMng.h"

// Ties each screen's kType to a captureless lambda that allocates that screen, so a window can be
// made from its type number alone. No screen is constructed here; that happens when a creator is
// called, which passes parent and type on unchanged.
void RegisterSearchScreens() {
  RegisterWndCreator(CSearchMenuWnd::kType,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CSearchMenuWnd(parent, type); });
  RegisterWndCreator(CPoiSearchWnd::kType,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CPoiSearchWnd(parent, type); });
  RegisterWndCreator(CSearchResultWnd::kType,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CSearchResultWnd(parent, type); });
  RegisterWndCreator(CQuickSpellWnd::kType,
                     [](CUWnd* parent, int type) -> CBaseWnd* { return new CQuickSpellWnd(parent, type); });
}
