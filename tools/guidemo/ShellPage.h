// The gallery's shell page: the program's window manager (CWndMng) over
// three test screens in a page cycle (home, tools, settings).  Return
// stacks a detail screen over the current one through the forward effect;
// F3 closes the top screen through the back effect, and closing the last
// one brings the next page of the cycle; P runs a worker under the
// progress box, which closes once the worker's progress reaches its end;
// C opens the gallery of the shell's controls (ShellControls.h).
// The frame routes every message to the shell's active screen while the
// page is open; F4 leaves it.
#ifndef TOOLS_GUIDEMO_SHELLPAGE_H
#define TOOLS_GUIDEMO_SHELLPAGE_H

#include <memory>

#include "CWndMng.h"

class ShellPage {
 public:
  ShellPage();
  ~ShellPage();
  ShellPage(const ShellPage&) = delete;
  ShellPage& operator=(const ShellPage&) = delete;

  /* Makes the pages and shows the home page. */
  void Enter();
  /* Closes and deletes every shell screen. */
  void Leave();
  bool Active() const { return mng_ != nullptr; }
  /* A screen's modal box runs (the page cannot be left now). */
  bool Busy() const;
  CWndMng* Mng() { return mng_.get(); }

 private:
  std::unique_ptr<CWndMng> mng_;
};

#endif  // TOOLS_GUIDEMO_SHELLPAGE_H
