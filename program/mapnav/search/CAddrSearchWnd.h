/*
 * CAddrSearchWnd.h — the address and crossing search screen (window type
 * 22): narrows a search level by level, area (province), city, street,
 * then house number (category 5, "地址") or second street (category 6,
 * "路口").  Each level is a button showing its choice; pressing it
 * searches that level within the choices above.  A level's results go to
 * the result list screen (type 24), which hands an area, city or street
 * back (1060); a house number or crossing chosen there opens the detail.
 *
 * Every level owns its own search proxy, made when the level is searched
 * and given back when the level is reset or the screen goes; a proxy stops
 * only the task it started, so resetting a level frees that level's
 * results and no other.  Choices are borrowed from their level's proxy.
 *
 * Threads: the search callback runs on the search task's thread and only
 * reads the screen pointer, the idle flag and the search number, then
 * posts message 1065 to the main frame (wParam the search number, so a
 * notice of an earlier search is never taken for the current one);
 * everything else runs on the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_CADDRSEARCHWND_H
#define PROGRAM_MAPNAV_SEARCH_CADDRSEARCHWND_H

#include <atomic>
#include <cstdint>
#include <string>

#include "CBaseWnd.h"
#include "CPopupListCtrl.h"

class CButton;
class CDecimalInput;
class CMultiText;
class CNameInputBtn;
class CQueryProxy;
class CResultListCtrl;
namespace sde {
class IQueryResultObject;
}

class CAddrSearchWnd : public CBaseWnd {
 public:
  static constexpr int kType = 22;
  static constexpr int kLevels = 4;
  static constexpr int kAddress = 5, kCrossing = 6;
  // Message posted by the search callback: lParam 0 ended, 1 a page came.
  static constexpr UINT kSearchMsg = 1065;
  // Results a level lists (one page, never continued).
  static constexpr uint32_t kProvincePage = 50, kCityPage = 300, kRoadPage = 500, kAddrPage = 1000,
                            kCrossPage = 100;

  /* The category is 5 unless the parent is the search menu, which hands
   * over its chosen entry (SetCategory before Create). */
  CAddrSearchWnd(CUWnd* parent, int type);
  ~CAddrSearchWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* 5 address search, 6 crossing search; anything else counts as 5. */
  void SetCategory(int category) { m_nCategory = category == kCrossing ? kCrossing : kAddress; }
  int GetCategory() const { return m_nCategory; }

  /* What pressing level n does (0 to 3; others are ignored): searches it,
   * offers the choice between all and a named one, or prompts for the
   * first level above without a choice. */
  void PressLevel(int n);

  // ---- Read by tests
  static CAddrSearchWnd* Current() { return s_pCurrent.load(); }
  bool IsIdle() const { return m_bIdle.load(); }
  int GetCurLevel() const { return m_nCurLevel; }
  CQueryProxy* GetProxy(int level) const { return Valid(level) ? m_pProxy[level] : nullptr; }
  sde::IQueryResultObject* GetChoice(int level) const { return Valid(level) ? m_pChoice[level] : nullptr; }
  CButton* GetLevelButton(int level) const { return Valid(level) ? m_pLevel[level] : nullptr; }
  CPopupListCtrl* GetPopup() const { return m_pPopup; }
  CDecimalInput* GetNumberEntry() const { return m_pNumber; }
  CNameInputBtn* GetNameField() const { return m_pName; }
  CResultListCtrl* GetStatusList() const { return m_pStatus; }
  unsigned GetSearchNumber() const { return m_nSearch.load(); }

  /* The search proxy's callback (any thread). */
  static void SearchCallback(uint32_t zero, uint32_t status);

 private:
  static bool Valid(int level) { return level >= 0 && level < kLevels; }
  std::wstring Text(int id) const;
  int PlaceholderId(int level) const;
  /* Level 0, or level 3 of the crossing search, already searched. */
  bool ShowsAgain(int level) const;
  void OfferChoice(int allId, int namedId);
  void Prompt(int missingLevel);
  /* The first level above `level` without a choice. */
  int FirstMissing(int level) const;
  /* Leaves idle for a new search of the current level: the reference point,
   * a new search number, the status list "正在查找...". */
  void BeginSearch();
  void SetIdle();
  /* Makes the level's proxy (after a reset, none is left). */
  CQueryProxy* MakeProxy(int level);
  /* After a query: idle again when it started no task. */
  void Started(CQueryProxy* proxy);
  /* Clears the choices and gives back the proxies of levels k + 1 to 3. */
  void ResetAfter(int k);
  void GiveBack(int level);
  void OnPopupChoice(int row);
  void OnNameEntered();
  void OnNumberEntered(uintptr_t key);
  void OnResultChosen(CUWnd* list, sde::IQueryResultObject* result);
  void OnSearchMsg(WPARAM number, LPARAM what);
  void OpenResultList();
  void HideNumberEntry();
  uint32_t CityId() const;

  static std::atomic<CAddrSearchWnd*> s_pCurrent;

  int m_nCategory = kAddress;
  CMultiText* m_pTitle = nullptr;
  CResultListCtrl* m_pStatus = nullptr;
  CButton* m_pLevel[kLevels] = {};
  sde::IQueryResultObject* m_pChoice[kLevels] = {};
  CQueryProxy* m_pProxy[kLevels] = {};
  int m_nCurLevel = 0;
  std::atomic<bool> m_bIdle{true};
  std::atomic<unsigned> m_nSearch{0};
  CPopupListCtrl* m_pPopup = nullptr;
  CDecimalInput* m_pNumber = nullptr;
  CNameInputBtn* m_pName = nullptr;
  bool m_bCreated = false;
};

/* Registers window type 22. */
void RegisterAddrSearchWnd();

#endif  // PROGRAM_MAPNAV_SEARCH_CADDRSEARCHWND_H
