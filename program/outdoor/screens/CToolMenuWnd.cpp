/*
 * CToolMenuWnd.cpp — see CToolMenuWnd.h.
 */
#include "CToolMenuWnd.h"

#include "DeviceProfile.h"

namespace {

// Hands a fixed table of tools to the icon grid it derives from and turns the grid's scroll bar
// off.
constexpr int kTitle = 107;
constexpr int kBarometer = 48;

const IconGridRow kRows[] = {{569, 1126, 47}, {568, 1129, 46}, {624, 1127, 52},
                             {570, 1133, kBarometer}, {225, 1130, 49}, {227, 1131, 50},
                             {219, 1132, 51}, {221, 1128, 53}, {800, 1000, 18}};

}  // namespace

// Static, since the constructor needs the rows before its base exists. Filtering goes by window
// type, so the table may be reordered.
std::vector<IconGridRow> CToolMenuWnd::Rows(bool reducedModel) {
  std::vector<IconGridRow> rows;
  for (const IconGridRow& row : kRows)
    if (!reducedModel || row.wndType != kBarometer) rows.push_back(row);
  return rows;
}

CToolMenuWnd::CToolMenuWnd(CUWnd* parent, int type)
    : CIconGridWnd(parent, type, Rows(IsReducedModel()), kTitle) {
  SetShowScroll(0);
}
