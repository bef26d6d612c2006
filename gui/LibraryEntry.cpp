/*
 * LibraryEntry.cpp — what the GUI library does when it is loaded and
 * unloaded: the timer service lives from load to unload.  The loading
 * thread (the program's main thread) becomes the timers' GUI thread.
 */
#include "UTimer.h"

namespace {
struct LibraryEntry {
  LibraryEntry() { CTimer::Initlize(); }
  ~LibraryEntry() { CTimer::Finalize(); }
};
LibraryEntry g_entry;
}  // namespace
