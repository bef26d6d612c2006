/*
 * CSkinStyler.h — the program's skin: every framework control takes its
 * bitmaps from the resource pack (through the resource manager, which the
 * start-up has bound to the language's pack) when it is made, and gives
 * them back when it is destroyed; the message box also takes its four
 * button captions (strings 368-371).
 *
 * Every apply requests each bitmap of its table once (a reference each)
 * and the matching release drops one reference of each, so a control's
 * life leaves the counts as they were.  Destroying the styler makes the
 * resource manager release every bitmap it holds.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CSKINSTYLER_H
#define PROGRAM_SHELL_CSKINSTYLER_H

#include <cstddef>

#include "UApplication.h"

class CReskeeper;

class CSkinStyler : public IUSkinStyler {
 public:
  /* One style key and the pack's bitmap that fills it. */
  struct Entry {
    unsigned long key;
    int id;
  };
  struct Table {
    const Entry* entries;
    size_t count;
  };

  CSkinStyler();
  ~CSkinStyler() override;
  CSkinStyler(const CSkinStyler&) = delete;
  CSkinStyler& operator=(const CSkinStyler&) = delete;

  void ApplyTextInputSkin(CWidget* w) override;
  void ReleaseTextInputSkin() override;
  void ApplyModePanelSkin(CWidget* w) override;
  void ReleaseModePanelSkin() override;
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

 protected:
  /* The resource manager the bitmaps and captions come from. */
  CReskeeper* Keeper() const { return m_pKeeper; }

 private:
  void Apply(CWidget* w, const Table& t);
  void Drop(const Table& t);

  CReskeeper* m_pKeeper;
};

#endif  // PROGRAM_SHELL_CSKINSTYLER_H
