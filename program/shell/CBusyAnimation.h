/*
 * CBusyAnimation.h — the busy animation: eight frames (bitmaps 632-639 of
 * the resource pack, those the pack holds) turning in a box at the centre
 * of the screen, one every 200 ms, on a thread of its own, until it is
 * stopped.  Services start it around slow work (the barometer's clear) and
 * stop it from their own thread when the work is done.
 *
 * The frames are composed over the screen's content once, when the
 * animation starts, on the calling thread (the GUI thread, which alone may
 * use the resource manager); the animation's thread then only copies its
 * own bitmaps onto the screen, each copy one blit under the platform's
 * screen lock (platform/Display.h), so a copy never interleaves with the
 * GUI thread presenting a frame.
 *
 * Threads: Start on the GUI thread; Stop on any thread.  The running
 * animation is shared by the starter's wait, the stopper and its thread,
 * and freed by whichever lets it go last.
 */
#ifndef PROGRAM_SHELL_CBUSYANIMATION_H
#define PROGRAM_SHELL_CBUSYANIMATION_H

#include "platform/Types.h"

/* Starts the animation (nothing when one runs).  With wait set, waits up to
 * timeoutMs for the animation's event and stops the animation when the
 * time passes without it; returns 1 when an animation was started. */
int StartBusyAnimation(int wait, DWORD timeoutMs);
/* Signals the animation's event, ends its thread and frees it; nothing
 * when none runs. */
void StopBusyAnimation();
/* Whether an animation runs now. */
bool IsBusyAnimationRunning();
/* Frames copied onto the screen since the process started (tests). */
unsigned BusyAnimationFrameCount();
/* The time between two frames; 0 restores the 200 ms (tests). */
void SetBusyAnimationPeriod(DWORD ms);

#endif  // PROGRAM_SHELL_CBUSYANIMATION_H
