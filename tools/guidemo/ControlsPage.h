// The gallery's page of controls: buttons and check boxes in a nested
// container, two combo boxes, a list with header and icons, a virtual list
// of 10,000 records, a 3 × 3 grid with disabled items and a link button
// whose relay is a full-screen panel.  Keys as on the device: arrows move
// the focus, Return acts, F3 goes back.
#ifndef TOOLS_GUIDEMO_CONTROLSPAGE_H
#define TOOLS_GUIDEMO_CONTROLSPAGE_H

#include <memory>
#include <string>
#include <vector>

#include "BaseList.h"
#include "Combox.h"
#include "ControlContainer.h"
#include "ListCtrl.h"
#include "UWnd.h"

class ControlsPage : public CUWnd {
 public:
  ControlsPage();
  ~ControlsPage() override;

  int Paint(HDC dc) override;
  int OnNotify(TNotifyMessage* m) override;
  /* Sorts the controls and lets the focus enter them. */
  void Enter();

 private:
  class Records : public CallbackObject<void*, int> {
   public:
    void* Invoke(int row, int cell) override;
    std::wstring buf;
  };

  std::vector<HBITMAP> icons_;
  CContainerControl panel_;
  CButton buttons_[3];
  CCheckBox checks_[3];
  CCombox above_, below_;
  CBaseList list_;
  CVirtualList records_;
  Records source_;
  CListCtrl grid_;
  CLinkButton link_;
  std::wstring status_;
  bool entered_ = false;
};

#endif  // TOOLS_GUIDEMO_CONTROLSPAGE_H
