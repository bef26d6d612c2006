/*
 * CSettingMenuWnd.cpp — see CSettingMenuWnd.h.
 */
#include "CSettingMenuWnd.h"

#include "DeviceProfile.h"
#include "SettingsRestore.h"

namespace {

// Feeds the icon grid base with the settings screens this model has and offers the whole-device
// reset in its menu. The rows are filtered once, while the window is constructed, and the grid
// receives the finished list.
constexpr int kTitle = 110;
constexpr int kCompassCalibration = 38, kBaroCalibration = 39;

// The last number of a row is its window type, which Rows compares with the two calibration types.
// Rows keeps this order.
const IconGridRow kRows[] = {{210, 190, 29},
                             {200, 191, 30},
                             {194, 192, 31},
                             {196, 193, 32},
                             {206, 194, 33},
                             {214, 196, 34},
                             {190, 195, 35},
                             {204, 198, 36},
                             {208, 197, 37},
                             {198, 199, kCompassCalibration},
                             {202, 200, kBaroCalibration},
                             {212, 201, 40},
                             {192, 202, 41}};

}  // namespace

std::vector<IconGridRow> CSettingMenuWnd::Rows(bool reducedModel) {
  std::vector<IconGridRow> rows;
  for (const IconGridRow& row : kRows) {
    if (reducedModel && (row.wndType == kCompassCalibration || row.wndType == kBaroCalibration)) continue;
    rows.push_back(row);
  }
  return rows;
}

CSettingMenuWnd::CSettingMenuWnd(CUWnd* parent, int type)
    : CIconGridWnd(parent, type, Rows(IsReducedModel()), kTitle) {}

void CSettingMenuWnd::OnMenuCommand(unsigned int command) {
  if (command != static_cast<unsigned int>(kRestoreCommand)) return;
  // Any answer other than 1 leaves the settings untouched.
  if (ConfirmRestoreDefaults() == 1) RestoreAllDefaults();
}

int CSettingMenuWnd::CreateMenu() { return CreateRestoreDefaultsMenu(this); }
