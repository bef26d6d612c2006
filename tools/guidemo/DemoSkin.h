// The gallery's skin styler: every framework control takes its bitmaps from
// the Chinese resource pack "Respack.rpk" through the resource manager, by
// the same style keys and bitmap ids as the device program's styler, and the
// message box its four captions from the pack's strings.  Without the pack
// the controls keep their fill colours.
#ifndef TOOLS_GUIDEMO_DEMOSKIN_H
#define TOOLS_GUIDEMO_DEMOSKIN_H

#include <cstddef>

#include "UApplication.h"

class CReskeeper;

class DemoSkinStyler : public IUSkinStyler {
 public:
  // One style key and the pack's bitmap id that fills it.
  struct Entry {
    unsigned long key;
    int id;
  };
  struct Table {
    const Entry* entries;
    size_t count;
  };

  DemoSkinStyler();
  ~DemoSkinStyler() override;
  DemoSkinStyler(const DemoSkinStyler&) = delete;
  DemoSkinStyler& operator=(const DemoSkinStyler&) = delete;

  // Opens "\APP\Language\Respack.rpk"; false (and an unskinned gallery) when
  // it cannot be opened.
  bool Open();
  bool IsOpen() const { return open_; }

  void ApplyModePanelSkin(CWidget* w) override;
  void ReleaseModePanelSkin() override;
  void ApplyTextInputSkin(CWidget* w) override;
  void ReleaseTextInputSkin() override;
  void ApplySymbolKeySkin(CWidget* w) override;
  void ReleaseSymbolKeySkin() override;
  void ApplyComboxSkin(CWidget* w) override;
  void ReleaseComboxSkin() override;
  void ApplyCheckBoxSkin(CWidget* w) override;
  void ReleaseCheckBoxSkin() override;
  void ApplyPopupMenuSkin(CWidget* w) override;
  void ReleasePopupMenuSkin() override;
  void ApplyRadioSkin(CWidget* w) override;
  void ReleaseRadioSkin() override;
  void ApplyMessageboxSkin(CWidget* w) override;
  void ReleaseMessageboxSkin() override;

  // The pack's bitmap of id with one more reference (null without the
  // pack), for the gallery's own pages; they give it back to the resource
  // manager, which outlives the frame and this styler.
  HBITMAP Request(int id);

 private:
  void Apply(CWidget* w, const Table& t);
  void Drop(const Table& t);

  CReskeeper* keeper_;
  bool open_ = false;
};

#endif  // TOOLS_GUIDEMO_DEMOSKIN_H
