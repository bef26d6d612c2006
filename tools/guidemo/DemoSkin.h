// The gallery's skin styler: the device program's styler (every framework
// control takes its bitmaps from the resource pack by the same style keys
// and bitmap ids), over the Chinese pack "Respack.rpk" the gallery opens
// itself, with built-in message box captions where the pack has none.
// Without the pack the controls keep their fill colours.
#ifndef TOOLS_GUIDEMO_DEMOSKIN_H
#define TOOLS_GUIDEMO_DEMOSKIN_H

#include "CSkinStyler.h"

class DemoSkinStyler : public CSkinStyler {
 public:
  // Opens "\APP\Language\Respack.rpk"; false (and an unskinned gallery) when
  // it cannot be opened.
  bool Open();
  bool IsOpen() const { return open_; }

  void ApplyMessageboxSkin(CWidget* w) override;

  // The pack's bitmap of id with one more reference (null without the
  // pack), for the gallery's own pages; they give it back to the resource
  // manager, which outlives the frame and this styler.
  HBITMAP Request(int id);

 private:
  bool open_ = false;
};

#endif  // TOOLS_GUIDEMO_DEMOSKIN_H
