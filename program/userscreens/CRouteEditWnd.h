/*
 * CRouteEditWnd.h — the route edit screen (window type 9): one saved
 * route's name, its points (copies of stored waypoints, picked from the
 * waypoint list in pick mode) and two data fields describing the selected
 * point (distance along the route, leg direction and leg length, or a
 * navigation value).  Every change is stored at once; nothing is written on
 * close.  From here the route is navigated and its start shown on the map.
 *
 * A route counts as stored once the store gave it an id.  A new route is
 * stored by its first pick (named after its end points while its name is an
 * automatic one); with 60 routes stored the point stays in the screen only.
 * A store the database refuses shows the saving-failed notice, the screen
 * goes back to the route as last stored and the map is left alone.  Names
 * are checked and stored without spaces at either end.  The screen holds
 * its route and the stored one whole or leaves: when the engine heap
 * cannot hold a copy whole, a box names the route and the screen closes,
 * the store keeping what was last saved (a point it cannot hold is not
 * picked).
 *
 * One screen lives at a time; its address is kept process-wide for the data
 * fields' value callback and for the navigation controller, which calls
 * RefreshPointList when a route point has been passed.  Both run on the
 * GUI thread.
 */
#ifndef PROGRAM_USERSCREENS_CROUTEEDITWND_H
#define PROGRAM_USERSCREENS_CROUTEEDITWND_H

#include <string>

#include "BaseList.h"
#include "CBaseWnd.h"
#include "CGeoLine.h"

class CButton;
class CDataFieldCtrl;
class CMultiText;
class CNameInputBtn;

class CRouteEditWnd : public CBaseWnd {
 public:
  enum : int { kExisting = 1, kNew = 2 };
  enum : int { kInsert = 0, kReplace = 1 };
  /* Menu commands (their string ids), in menu order; the last entry is
   * kCmdEditFields or, while the fields are being set, kCmdSaveFields. */
  enum : int {
    kCmdInsert = 1029,
    kCmdDeleteOne = 401,
    kCmdDeleteAll = 402,
    kCmdReplace = 1025,
    kCmdUp = 1026,
    kCmdDown = 1027,
    kCmdReverse = 1028,
    kCmdEditFields = 777,
    kCmdSaveFields = 778
  };
  static constexpr int kMenuEntries = 8;
  /* The data-field kinds offered, and those the screen computes. */
  static constexpr int kKinds[7] = {20, 21, 22, 15, 16, 11, 23};
  enum : int { kKindRouteDistance = 20, kKindLegDirection = 21, kKindLegDistance = 22 };

  CRouteEditWnd(CUWnd* parent, int type);
  ~CRouteEditWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long how) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  /* kNew starts an empty route named "New Route"; kExisting changes
   * nothing. */
  void SetOpenMode(int mode);
  /* The screen edits a copy of route.  False when the engine heap cannot
   * hold the screen's copies whole: the screen then holds a new empty
   * route, and the caller closes it. */
  [[nodiscard]] bool SetRoute(const CRoute& route);
  /* Rebuilds the point list and the data fields' values; with selectTarget
   * the point navigated to becomes the selection.  Paints nothing: the
   * caller repaints or shows the screen. */
  void RefreshPointList(int selectTarget);
  /* The menu as it would open now: commands and disabled flags. */
  void MenuState(int commands[kMenuEntries], int disabled[kMenuEntries]);

  /* The live screen, null without one. */
  static CRouteEditWnd* Live() { return s_live; }
  /* A data field's text for kind, from the live screen's selected point:
   * "N/A" without a screen or off a point row; kinds other than 20-22 the
   * field's own value. */
  static std::wstring FieldText(int kind);
  /* The left and right kinds of a stored RouteInfo/InfoDataType value. */
  static void DecodeKinds(int stored, int& left, int& right);

  const CRoute& GetRoute() const { return m_route; }
  int GetPickMode() const { return m_nPickMode; }
  bool IsEditingFields() const { return m_bEditFields; }
  CNameInputBtn* GetNameField() const { return m_pName; }
  CBaseList* GetList() const { return m_pList; }
  CDataFieldCtrl* GetLeftField() const { return m_pLeft; }
  CDataFieldCtrl* GetRightField() const { return m_pRight; }
  CButton* GetNavigateButton() const { return m_pNavigate; }
  CButton* GetMapButton() const { return m_pMap; }

 private:
  bool Stored() const { return m_route.GetId() != -1; }
  bool Navigated();
  /* Writes the screen's route over the stored one; on a refusal the
   * notice, and the screen's route goes back to the stored state.  False
   * also when the screen has left (GiveUp); it is deleted after the
   * message being dispatched. */
  bool Persist();
  /* Empties the screen's route to a new one that stores nothing. */
  void Forget();
  /* A copy came out short: the box naming the route, and the screen
   * closes with nothing left to store. */
  void GiveUp();
  void Picked(int wptIndex);
  void Rename();
  void OpenPicker(int mode);
  /* The name of the route's point at index; empty when it has none. */
  std::wstring PointName(int index);
  void DeleteOne();
  void DeleteAll();
  void Move(int delta);
  void Reverse();
  void EditFields();
  void SaveFields();
  void Navigate();
  void UpdateFields();
  /* Both data fields' values from one walk along the route. */
  void UpdateFieldValues();
  void Repaint();

  /* The route up to a point: metres along it from the first point, the
   * last leg's length in metres and its initial bearing in degrees from
   * north (0 for the first point). */
  struct Walk {
    int selected = -1;
    double along = 0, leg = 0, bearing = 0;
  };
  Walk WalkTo(int selected) const;

  CMultiText* m_pTitle;
  CNameInputBtn* m_pName;
  CBaseList* m_pList;
  CDataFieldCtrl* m_pLeft;
  CDataFieldCtrl* m_pRight;
  CButton* m_pNavigate;
  CButton* m_pMap;

  CRoute m_route;
  CRoute m_stored;  // the route as the store holds it (id −1: not stored)
  int m_nPickMode = kInsert;
  bool m_bEditFields = false;
  bool m_bCreated = false;
  HBITMAP m_naviMark = nullptr;
  std::wstring m_nextRowText;
  Walk m_walk;  // valid only inside UpdateFieldValues
  bool m_bWalkValid = false;

  static CRouteEditWnd* s_live;
};

/* The navigation controller's hook for a passed route point
 * (CNaviSession::SetRouteEditRefresh), given the route edit screen on top:
 * the live screen rebuilds its list; the controller repaints it.  Any other
 * window, or none, is left alone. */
void RoutePointPassed(CBaseWnd* routeEdit);

#endif  // PROGRAM_USERSCREENS_CROUTEEDITWND_H
