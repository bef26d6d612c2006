// The gallery's skin styler: plain drawn bitmaps for the radio buttons, the
// popup menu and the message box, the message box's captions; every other
// control keeps its fill colours.
#ifndef TOOLS_GUIDEMO_DEMOSKIN_H
#define TOOLS_GUIDEMO_DEMOSKIN_H

#include <vector>

#include "UApplication.h"

class DemoSkinStyler : public CEmptySkinStyler {
 public:
  DemoSkinStyler();
  ~DemoSkinStyler() override;
  DemoSkinStyler(const DemoSkinStyler&) = delete;
  DemoSkinStyler& operator=(const DemoSkinStyler&) = delete;

  void ApplyPopupMenuSkin(CWidget* w) override;
  void ApplyRadioSkin(CWidget* w) override;
  void ApplyMessageboxSkin(CWidget* w) override;

 private:
  enum Bitmap {
    kMenuBox, kMenuUp, kMenuDown, kMenuRow, kMenuFocused, kMenuDisabled, kMenuFooter,
    kRadioOff, kRadioOffActive, kRadioOn, kRadioOnActive,
    kBoxTitle, kBoxButton, kBoxButtonFocused, kCount
  };
  std::vector<HBITMAP> bitmaps_;
};

#endif  // TOOLS_GUIDEMO_DEMOSKIN_H
