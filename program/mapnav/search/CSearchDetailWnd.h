/*
 * CSearchDetailWnd.h — the detail screen of one search result (window type
 * 26): its name, address, phone, distance and direction, with two buttons,
 * "地图" (show it on the map browse screen) and "导航" (navigate to it).
 * Showing a search result records it as the newest of the recent searches
 * ("history.dat" through the history list of the user data); a record of
 * the recent searches themselves (category 3) is shown as it is.
 *
 * Opened by the POI search, the class search, the address search's result
 * list, the recent searches and the map browse screen (a point of interest
 * at the cursor, category 1).  The opener sets the category and the result
 * (or the record) after OpenWnd and before SwitchToWnd.  Both are borrowed:
 * the opener stays below this screen on the window stack and owns them
 * (its search proxy's result list, the history list).
 *
 * Positions are map points in 1e-5 degree; record texts are code page 936
 * on disk, wide here.  Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_CSEARCHDETAILWND_H
#define PROGRAM_MAPNAV_SEARCH_CSEARCHDETAILWND_H

#include "CBaseWnd.h"

class CButton;
class CMultiText;
class CResultListCtrl;
struct StUserWayPoint;
namespace sde {
class IQueryResultObject;
}

class CSearchDetailWnd : public CBaseWnd {
 public:
  static constexpr int kType = 26;
  static constexpr int kCategoryPoi = 1;      // a point of interest from the map
  static constexpr int kCategoryHistory = 3;  // a record of the recent searches

  CSearchDetailWnd(CUWnd* parent, int type);
  ~CSearchDetailWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long how) override;

  /* The result to show (borrowed) and the opener's category. */
  void SetResult(int category, sde::IQueryResultObject* result);
  /* The record of the recent searches to show (borrowed); category 3. */
  void SetRecord(int category, StUserWayPoint* record);

  /* The history record of a result: name and address cut to 63 bytes of
   * code page 936 on a character boundary, the phone as the list stores
   * it, the position, the id or icon (all bits set for provinces, cities,
   * towns and roads) and, for a point of interest, its road segment.
   * False without a result. */
  static bool MakeHistoryRecord(sde::IQueryResultObject* result, StUserWayPoint& record);

  // ---- Read by tests
  int GetCategory() const { return m_nCategory; }
  sde::IQueryResultObject* GetResult() const { return m_pResult; }
  StUserWayPoint* GetRecord() const { return m_pRecord; }
  CResultListCtrl* GetList() const { return m_pList; }
  CButton* GetMapButton() const { return m_pMap; }
  CButton* GetNaviButton() const { return m_pNavi; }

 private:
  void ShowOnMap();
  void Navigate();

  int m_nCategory = 0;
  CMultiText* m_pTitle;
  CResultListCtrl* m_pList = nullptr;
  CButton* m_pMap;
  CButton* m_pNavi;
  sde::IQueryResultObject* m_pResult = nullptr;
  StUserWayPoint* m_pRecord = nullptr;
  bool m_bCreated = false;
};

/* Registers the screen as window type 26 and as the map browse screen's
 * receiver of a point of interest. */
void RegisterSearchDetailWnd();

#endif  // PROGRAM_MAPNAV_SEARCH_CSEARCHDETAILWND_H
