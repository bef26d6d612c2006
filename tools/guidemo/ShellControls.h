// The gallery's shell controls: screens of the shell page (key C on its
// test screens) that show the program's shared controls in every state
// the gallery can set up, over fakes of their neighbours.
//
// The index (a list; keys 1-9 and 0 open a screen, F3 closes any of them):
//   1 the main menu, 2 the icon picker (over the resource pack's bitmaps);
//   3 the status bar in fourteen battery, power, fix and course states, on
//     two pages (Return flips them), each state written to the simulated
//     battery gauge "BAT1:" and a fake receiver before its bar is drawn;
//   4 the navigation panel (Return starts and ends the fake navigation);
//   5 and 6 the data fields of kinds 0-11 and 12-23;
//   7 the result list (M steps through modes 0-3; the arrows move);
//   8 a popup list with a disabled row;
//   9 unit inputs of every kind in every unit, 0 coordinate pairs in the
//     three angle forms;
//   B the backlight-level overlay, opened at level 2 (Up to 10);
//   W a slow operation (4 s on a worker) under the busy animation.
//
// While any of these screens is open the program's clock is manual and
// pinned at 2026-06-01 08:30:00 UTC before every paint, so the clocks the
// controls draw are the same in every run (it runs during the slow
// operation, which shows no clock); the gauge's state file, the
// unit, coordinate and backlight settings the screens change are put back
// as they were, and the real clock runs again, once the last one closes.
// Threads: the GUI thread; the slow operation's worker only stops the
// animation and posts its end to the frame.
#ifndef TOOLS_GUIDEMO_SHELLCONTROLS_H
#define TOOLS_GUIDEMO_SHELLCONTROLS_H

#include "platform/Types.h"

namespace shellcontrols {

// The index screen's type in the shell's window factory.
constexpr int kIndexType = 4;

// Registers the screens' creators with the shell's window factory.
void Register();
// The busy animation's frame period while the gallery runs it (0: the
// animation's own; a long one holds the first frame, for scripted runs).
void SetBusyPeriod(DWORD ms);
// How long the slow operation lasts (0: 4 s).
void SetBusyWork(DWORD ms);

}  // namespace shellcontrols

#endif  // TOOLS_GUIDEMO_SHELLCONTROLS_H
