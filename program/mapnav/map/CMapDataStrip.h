/*
 * CMapDataStrip.h — the strip of data cells under a map screen's map: two
 * or four CDataFieldCtrl cells whose kinds the user picks, kept per screen
 * in the settings (one byte a cell in one integer, and a two-areas flag),
 * and the copy of the map's middle band above them.
 *
 * A screen owns one strip: it calls Setup from its Create, hands its menu
 * commands and, while the strip is being edited, its keys to the strip,
 * paints the band with CopyMapBand and saves the strip from its
 * destructor (Release).  Both map screens share it; they differ only in
 * the settings keys.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_MAP_CMAPDATASTRIP_H
#define PROGRAM_MAPNAV_MAP_CMAPDATASTRIP_H

#include <cstdint>
#include <string>
#include <vector>

#include "CPaintMemo.h"
#include "platform/Gdi.h"
#include "fonts/tagUIDRAW.h"
#include "sde/GeoTypes.h"

class CDataFieldCtrl;
class CUBaseWin;

class CMapDataStrip {
 public:
  static constexpr int kCells = 4;
  static constexpr int kKinds = 20;  // the map screens offer kinds 0-19
  static constexpr int kFirstDefaultKind = 9;
  static constexpr int kFourHeight = 100, kTwoHeight = 50;
  static constexpr int kCmdFour = 694, kCmdTwo = 695, kCmdEdit = 777, kCmdSave = 778;
  static constexpr int kCellBack = 604;  // background bitmap of a cell

  /* Which screen's settings keys the strip reads and writes. */
  enum class Keys { Browse, NaviMap };

  explicit CMapDataStrip(Keys keys) : m_keys(keys) {}
  ~CMapDataStrip();
  CMapDataStrip(const CMapDataStrip&) = delete;
  CMapDataStrip& operator=(const CMapDataStrip&) = delete;

  /* Reads the settings and adds the four cells to the screen (last). */
  void Setup(CUBaseWin* screen);
  /* Saves (once set up), removes the cells from the screen and frees them. */
  void Release();
  /* Stores the kinds the cells show and the two-areas flag, and saves
   * the settings file.  0 when nothing is set up or the save failed. */
  int Save();

  /* Kind of cell i from a stored kinds value: byte i, or 9 + i when the
   * whole value is 0 or the byte is no offered kind. */
  static int KindOf(uint32_t packed, int i);
  static uint32_t Pack(const int kinds[kCells]);

  /* The strip's two menu commands, in menu order. */
  int FourTwoCommand() const { return m_bFour ? kCmdTwo : kCmdFour; }
  int EditCommand() const { return m_bEditing ? kCmdSave : kCmdEdit; }
  /* Runs one of the four strip commands; false for other commands.  The
   * caller repaints. */
  bool OnMenuCommand(unsigned int command);

  /* While editing the screen's own key handling is suspended: the active
   * cell has had the message; this takes the F3 key-up (saves, editing
   * ends) and returns true for it. */
  bool OnEditingKey(UINT message, WPARAM wParam);

  /* Every cell recomputes its value. */
  void UpdateValues();

  /* Copies the middle band of the map image (24-bit top-down, the whole
   * screen) to the surface: the image centre lands at the centre of the
   * area above the cells.  The copy's result. */
  static int CopyMapBand(HDC hdc, const sde::tagUIDRAW& image, int dataHeight);
  /* The band for this strip's height, then ClearUnderCells and
   * PaintMapDamaged. */
  int CopyMapBand(HDC hdc, const sde::tagUIDRAW& image) const {
    const int copied = CopyMapBand(hdc, image, m_nHeight);
    ClearUnderCells(hdc);
    PaintMapDamaged(hdc);
    return copied;
  }
  /* The parts of the map image (view pixels, edges inclusive) that the
   * screen does not show as map with this strip: above the band and under
   * a header of headerHeight screen rows at its top, and from the cells'
   * top down.  Two boxes, for CMapView::SetCoveredParts. */
  int CoveredParts(const sde::tagUIDRAW& image, int headerHeight, sde::tagRECT_I out[2]) const;
  /* When a file of the map set was found damaged, the band says so
   * instead of showing an empty map, and names the files. */
  void PaintMapDamaged(HDC hdc) const;
  /* What PaintMapDamaged shows: the message and the damaged files' names;
   * empty while no file of the map set was found damaged. */
  static std::vector<std::wstring> MapDamagedTexts();
  /* Fills the shown cells' rectangles black.  The map is not drawn under
   * the cells, and their translucent background must not blend over what
   * an earlier screen left there. */
  void ClearUnderCells(HDC hdc) const;

  /* Paints the screen's controls (PaintControl).  While the cells are all
   * it shows, none of them edited or dropped down, the paint goes through
   * a memo keyed on the cells' texts and states, so an unchanged strip is
   * copied back rather than drawn again on every cursor step. */
  void PaintControls(HDC hdc);

  int Height() const { return m_nHeight; }
  bool FourShown() const { return m_bFour != 0; }
  bool Editing() const { return m_bEditing != 0; }
  CDataFieldCtrl* Cell(int i) const { return i >= 0 && i < kCells ? m_cells[i] : nullptr; }
  /* The kinds the cells had when the strip was set up. */
  int SetupKind(int i) const { return i >= 0 && i < kCells ? m_kinds[i] : 0; }

 private:
  void ShowUpper(bool show);
  void SetEditing(bool on);

  Keys m_keys;
  CUBaseWin* m_pScreen = nullptr;
  CDataFieldCtrl* m_cells[kCells] = {};
  int m_kinds[kCells] = {};
  int m_bFour = 1;
  int m_nHeight = kFourHeight;
  int m_bEditing = 0;
  int m_nBitmaps = 0;  // requests of the cell background to give back
  HBITMAP m_hSizedBack = nullptr;  // the background at the cells' size, owned
  CPaintMemo m_memo;
  std::wstring m_memoKey;  // kept to reuse its storage
};

#endif  // PROGRAM_MAPNAV_MAP_CMAPDATASTRIP_H
