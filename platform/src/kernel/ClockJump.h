// ClockJump.h — inside the platform library: who must hear that the tick
// count moved other than by the passing of real time (AdvanceMs, Reset, a
// mode switch).  The message queues sleep until their next timer is due on
// the real clock; a jump wakes them so they look at their timers again.
#ifndef PLATFORM_KERNEL_CLOCKJUMP_H
#define PLATFORM_KERNEL_CLOCKJUMP_H

namespace platform {
namespace clock {

using JumpListener = void (*)();
// One listener (the window layer's); null removes it.  Called after the
// clock's lock is released, on the thread that moved the clock.
void SetJumpListener(JumpListener listener);

}  // namespace clock
}  // namespace platform

#endif
