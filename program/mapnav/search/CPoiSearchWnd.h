/*
 * CPoiSearchWnd.h — the POI search (window type 23), opened from the
 * search menu for "所有兴趣点": a name field with "查找", a "简拼查找"
 * button that opens the quick-spell screen, and the list of what the
 * search delivers, nearest first around the search reference point.  The
 * screen never asks for a second page, so it lists at most 50 results.
 *
 * The search reference point g_searchRefPt (1e-5 degree; (0, 0) for the
 * current position) is shared with the class search: "改变参考点" picks a
 * point on the browse map (1059), "设当前位置为参考点" resets it; either
 * runs the last search again.
 *
 * Following a search: the proxy's callback runs on the search thread and
 * only posts 1065 (lParam 0 ended, 1 a page) to the main frame while a POI
 * search screen exists (g_pPoiSearchWnd); the screen reads the results on
 * the GUI thread.  The first page replaces the list, later pages append.
 * The destructor releases the query (which waits for the task's thread)
 * before it clears g_pPoiSearchWnd, so no callback runs past it.
 *
 * Threads: the GUI thread, except SearchCallback.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_CPOISEARCHWND_H
#define PROGRAM_MAPNAV_SEARCH_CPOISEARCHWND_H

#include <atomic>
#include <cstdint>
#include <string>

#include "CBaseWnd.h"
#include "sde/GeoTypes.h"

class CButton;
class CMultiText;
class CNameInputBtn;
class CQueryProxy;
class CResultListCtrl;

/* The point the POI and class searches search around; (0, 0) the current
 * position.  GUI thread. */
extern sde::ST_GEO_PTXY g_searchRefPt;

/* Search progress, posted to the main frame: wParam 0; lParam 0 the search
 * ended, 1 a page has arrived. */
constexpr unsigned int UM_SEARCH_PROGRESS = 1065;
/* The quick-spell screen hands its initials to its opener (p1 the screen,
 * p2 the text). */
constexpr uint32_t NM_INITIALS_CHOSEN = 1060;

/* Sets the search manager's reference point for the next search:
 * g_searchRefPt, or the position of the GNSS data hub ((0, 0) without a
 * fix). */
void ApplySearchReference();

class CPoiSearchWnd;
/* The POI search screen that exists, or null; set by its constructor,
 * cleared by its destructor, read by the search callback. */
extern std::atomic<CPoiSearchWnd*> g_pPoiSearchWnd;

class CPoiSearchWnd : public CBaseWnd {
 public:
  /* The title, then "near X,Y": the reference point of the last search
   * (1e-5 degree), which the rows are measured from. */
  void Describe(TWidgetTexts& out) override {
    CBaseWnd::Describe(out);
    out.texts.push_back(L"near " + std::to_wstring(m_lastNear.x) + L"," + std::to_wstring(m_lastNear.y));
  }
  enum : int { kType = 23, kQuickSpellType = 25, kMapType = 16 };
  enum : int { kCmdChangeRef = 681, kCmdResetRef = 682 };
  enum : int { kByName = 0, kByInitials = 1 };
  static constexpr uint32_t kPageSize = 50;

  CPoiSearchWnd(CUWnd* parent, int type);
  ~CPoiSearchWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long flags) override;
  void OnMenuCommand(unsigned int command) override;
  int CreateMenu() override;

  /* Starts a search (kByName or kByInitials) around the reference point. */
  void RunSearch(const std::wstring& text, int kind);
  /* The 1065 step. */
  void OnSearchProgress(int status);

  int GetCategory() const { return m_nCategory; }
  CResultListCtrl* GetList() const { return m_pList; }
  CQueryProxy* GetProxy() const { return m_pProxy; }
  const std::wstring& GetLastText() const { return m_lastText; }
  int GetLastKind() const { return m_nLastKind; }

  /* The screen's search callback (any thread). */
  static void SearchCallback(uint32_t zero, uint32_t status);

 private:
  void AppendRow(int index);
  void Repaint();

  int m_nCategory;
  CMultiText* m_pTitle;
  CResultListCtrl* m_pList;
  CButton* m_pSearchBtn;
  CNameInputBtn* m_pName;
  CButton* m_pInitialsBtn;
  CQueryProxy* m_pProxy = nullptr;
  std::wstring m_lastText;
  int m_nLastKind = kByName;
  bool m_bPageSeen = false;
  int m_nRead = 0;
  sde::ST_GEO_PTXY m_lastNear = {0, 0};  // proxy results turned into rows so far
  int m_bCreated = 0;
};

#endif  // PROGRAM_MAPNAV_SEARCH_CPOISEARCHWND_H
