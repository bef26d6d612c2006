/*
 * CSearchResultWnd.h — the result list screen (window type 24): the
 * results one level of the address search had when the screen opened, as
 * rows of SearchRows.h.  The address search opens it (OpenWnd), hands it
 * its proxy, category and level, and switches to it; the screen does not
 * follow the search further.
 *
 * Choosing a row: at level 3 (house number or second street) the detail
 * screen opens; at levels 0-2 the parent gets 1060 (p1 this screen, p2 the
 * chosen result) and closes this screen itself.
 *
 * With 50 results or more only empty rows are made; the list fills each
 * one from the parallel result array when it first comes into view.
 * The proxy and its results are borrowed and never released here.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_CSEARCHRESULTWND_H
#define PROGRAM_MAPNAV_SEARCH_CSEARCHRESULTWND_H

#include <vector>

#include "CBaseWnd.h"

class CMultiText;
class CQueryProxy;
class CResultListCtrl;
namespace sde {
class IQueryResultObject;
}

/* Notification to the opener: a search level's result was chosen. */
constexpr uint32_t NM_SEARCH_CHOSEN = 1060;

class CSearchResultWnd : public CBaseWnd {
 public:
  /* Window type of the screen and of the detail screen it opens. */
  enum : int { kType = 24, kDetailType = 26 };
  /* Results from this count on are filled when they come into view. */
  static constexpr int kLazyFrom = 50;

  CSearchResultWnd(CUWnd* parent, int type);
  ~CSearchResultWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  void OnFinishShowWnd() override {}
  int CreateMenu() override { return 0; }

  /* Set by the opener before it switches here (before Create). */
  void SetProxy(CQueryProxy* proxy) { m_pProxy = proxy; }
  void SetCategory(int category) { m_nCategory = category; }
  /* 0 area, 1 city, 2 street, 3 house number or second street. */
  void SetLevel(int level) { m_nLevel = level; }
  int GetCategory() const { return m_nCategory; }
  int GetLevel() const { return m_nLevel; }

  CResultListCtrl* GetList() const { return m_pList; }
  /* The result of a row (the parallel array); null outside the rows. */
  sde::IQueryResultObject* GetRowResult(int row) const;

 private:
  int m_nCategory = 5;
  int m_nLevel = 0;
  CMultiText* m_pTitle;
  CResultListCtrl* m_pList;
  CQueryProxy* m_pProxy = nullptr;
  std::vector<sde::IQueryResultObject*> m_results;  // borrowed, one per row
  int m_bCreated = 0;
};

#endif  // PROGRAM_MAPNAV_SEARCH_CSEARCHRESULTWND_H
