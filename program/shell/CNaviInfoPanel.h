/*
 * CNaviInfoPanel.h — the navigation panel of the map and navigation
 * screens: titled cells, each drawn by an information item (speed, the
 * receiver state or the current target, the distance to it, the road name,
 * the next turn with its distance, the receiver state or the navigator's
 * tip).  The header is never blank: while a navigation runs it shows the
 * turn cell when the navigator gives a turn, with the tip cell beside it;
 * without a turn the tip cell across the whole header when there is a
 * prompt or a status; without either, and whenever no navigation runs, the
 * target cell with its title.  All cells are 50 pixels high, the turn cell
 * 60 wide at the left, its picture above the distance to the turn.  A tip
 * of two lines ("status\nwords", the route's summary over the next
 * manoeuvre's words) keeps its status on one line.
 * The layout follows the session at every paint.
 *
 * The item, the cell and the panel are one control and share this file.
 * Values come from the navigation session (CBaseWnd::NaviSession) and the
 * GNSS data hub, formatted through CUnitFormat.  Turn bitmaps come from the
 * resource pack (requested by a turn item, given back when it goes).
 * Rectangles in screen pixels.  Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CNAVIINFOPANEL_H
#define PROGRAM_SHELL_CNAVIINFOPANEL_H

#include <functional>
#include <string>

#include "ControlContainer.h"

class CCombox;
class CNaviInfoCell;
class CText;

/* What one cell shows (kinds 0-5); titled kinds have a title string. */
class CNaviInfoItem {
 public:
  enum Kind { SPEED, TARGET, DISTANCE, ROAD, TURN, TIP, KIND_COUNT };
  static constexpr int kTurnTypes = 13;

  /* A new item, or null for a kind outside 0-5. */
  static CNaviInfoItem* Create(int kind);
  ~CNaviInfoItem();
  CNaviInfoItem(const CNaviInfoItem&) = delete;
  CNaviInfoItem& operator=(const CNaviInfoItem&) = delete;

  int GetKind() const { return m_nKind; }
  bool IsTitled() const { return m_nKind <= DISTANCE; }
  /* The title (strings 1100, 1102, 1103), empty for untitled kinds. */
  std::wstring Title() const;
  /* The text the item shows now (for the turn item the distance). */
  std::wstring Text() const;
  /* Told each part of the text as it is drawn, and whether it was cut. */
  using NoteFn = std::function<void(const std::wstring& part, bool cut)>;
  /* Draws into the cell's rectangle; true when the text did not fit it.
   * The tip leaves out a second instruction that does not fit; a tip of
   * two lines ("status\nwords") keeps its first on one line. */
  bool Draw(HDC hdc, const RECT& rect, const NoteFn& note = nullptr);
  /* The tip as last drawn. */
  const std::wstring& Shown() const { return m_shown; }

  /* String 1401 with the receiver off, 1400 without a fix, 1429 for a
   * simulated fix; empty otherwise. */
  static std::wstring ReceiverStateText();
  /* The distance to the turn, short: whole metres up to 1000 m, else whole
   * kilometres; in feet below 1000 ft, else miles; in nautical miles. */
  static std::wstring TurnDistance(double metres);

 private:
  explicit CNaviInfoItem(int kind);
  int m_nKind;
  HBITMAP m_turns[kTurnTypes] = {};
  std::wstring m_shown;
};

class CNaviInfoCell : public CContainerControl {
 public:
  CNaviInfoCell();
  ~CNaviInfoCell() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage* msg) override;
  /* Kind "navicell": the title of a titled item, then the value as shown.
   * The turn item gives its symbol as "current" (the turn type 0-12) and
   * its texts as the symbol's bitmap id and the distance to the turn;
   * nothing while it draws nothing. */
  void Describe(TWidgetTexts& out) override;
  /* Replaces the item; a titled item shows its title, an untitled one
   * hides the title line. */
  void SetItem(int kind);
  /* Moves the cell, its title line with it. */
  void Place(const RECT& rect);
  CNaviInfoItem* GetItem() const { return m_pItem; }
  CText* GetTitle() const { return m_pTitle; }
  void SetPanel(CWidget* panel) { m_pPanel = panel; }

 private:
  CText* m_pTitle;
  CCombox* m_pCombo;
  CNaviInfoItem* m_pItem = nullptr;
  CWidget* m_pPanel = nullptr;
  RECT m_cellRect{0, 0, 0, 0};
};

class CNaviInfoPanel : public CContainerControl {
 public:
  static constexpr int kCells = 6;

  CNaviInfoPanel();
  ~CNaviInfoPanel() override;

  /* Places cells 0-2 in the panel's rectangle (left, top, right). */
  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long how) override;
  /* Refreshes the layout, then paints the cells shown. */
  int Paint(HDC hdc) override;
  /* Items 1, 4, 5, 0, 3, 2 to cells 0-5; the layout of the session state. */
  void Refresh();
  CNaviInfoCell* GetCell(int i) const { return i >= 0 && i < kCells ? m_cells[i] : nullptr; }

 private:
  CNaviInfoCell* m_cells[kCells];
  // The tip cell's place beside the turn, and across the header.
  RECT m_tipBeside{0, 0, 0, 0};
  RECT m_tipAcross{0, 0, 0, 0};
};

#endif  // PROGRAM_SHELL_CNAVIINFOPANEL_H
