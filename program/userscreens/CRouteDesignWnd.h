/*
 * CRouteDesignWnd.h — the route design screen (window type 10): a new
 * saved route from a first and a last stored waypoint, with new waypoints
 * generated at a fixed spacing on the straight line between them in the
 * local transverse Mercator plane — up to the last waypoint (option 0) or
 * a given number of them (option 1, which may pass the last waypoint).
 * The ends are picked from the waypoint list in pick mode.
 *
 * Generated waypoints are named "wptN" with the first free N from the
 * store's count + 1 and stored like any waypoint; a route holds at most 100
 * points, so at most 98 are generated, and never more than the 3000-
 * waypoint store takes.  A route the store refuses shows the saving-failed
 * notice in place of the result; the generated waypoints stay stored.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CROUTEDESIGNWND_H
#define PROGRAM_USERSCREENS_CROUTEDESIGNWND_H

#include <memory>
#include <string>

#include "CBaseWnd.h"
#include "CWayPt.h"

class CButton;
class CCombox;
class CDecimalInput;
class CMultiText;
class CText;
class CUnitDecimalInput;
class IUSkinStyler;

class CRouteDesignWnd : public CBaseWnd {
 public:
  enum : int { kFirst = 0, kLast = 1 };
  enum : int { kToLast = 0, kGivenCount = 1 };
  static constexpr int kMaxGenerated = 98;
  static constexpr int kDesignIcon = 499;

  CRouteDesignWnd(CUWnd* parent, int type);
  ~CRouteDesignWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override { return 0; }

  /* Sets an end as a pick from the list would (its index in the waypoint
   * manager). */
  void SetEnd(int end, int wptIndex);
  /* Generates and stores; the number of waypoints generated, −1 when
   * refused before anything was stored. */
  int Calculate();
  /* The option entry shown (0 up to the last waypoint, 1 a given number). */
  void SelectOption(int option);

  const CWayPt* GetEnd(int end) const { return m_ends[end].get(); }
  CButton* GetEndButton(int end) const { return end == kFirst ? m_pFirst : m_pLast; }
  CUnitDecimalInput* GetSpacingField() const { return m_pSpacing; }
  CCombox* GetOptionBox() const { return m_pOption; }
  CDecimalInput* GetCountField() const { return m_pCount; }
  CText* GetCountLabel() const { return m_pCountLabel; }
  CButton* GetCalculateButton() const { return m_pCalculate; }
  CButton* GetCancelButton() const { return m_pCancel; }

 private:
  void PickEnd(int end);
  void Close();

  CMultiText* m_pTitle;
  CText* m_pFirstLabel;
  CButton* m_pFirst;
  CButton* m_pLast;
  CText* m_pLastLabel;
  CText* m_pSpacingLabel;
  CUnitDecimalInput* m_pSpacing;
  CText* m_pOptionLabel;
  CCombox* m_pOption;
  CText* m_pCountLabel;
  CDecimalInput* m_pCount;
  CButton* m_pCalculate;
  CButton* m_pCancel;

  std::unique_ptr<CWayPt> m_ends[2];
  int m_nPicking = kFirst;
  bool m_bCreated = false;
  IUSkinStyler* m_pStyler = nullptr;
};

#endif  // PROGRAM_USERSCREENS_CROUTEDESIGNWND_H
