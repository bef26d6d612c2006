// The desktop backend on a private X server: errors the server reports to
// the program's X clients.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Display.h"
#include "platform/testing/ProgramRun.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

// SDL's session-bus connection keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

int g_othersSeen = 0;
int CountError(Display*, XErrorEvent*) {
  ++g_othersSeen;
  return 0;
}

// SDL wakes its wait with an event sent to its window from a connection of
// its own; one that reaches the server after the window closed is answered
// with BadWindow, and Xlib's default handler would end the program.  That
// error passes; any other still reaches the handler that was in place.
TEST(DesktopDisplay, AnEventForAClosedWindowPassesOtherErrorsDoNot) {
  platform::testing::VirtualDisplay screen;
  if (!screen.Start()) GTEST_SKIP() << "Xvfb cannot start";
  const std::string name = screen.Env().substr(screen.Env().find('=') + 1);
  setenv("DISPLAY", name.c_str(), 1);
  XSetErrorHandler(CountError);

  platform::display::Options options;
  options.backendGiven = true;
  options.backend = platform::display::Backend::Desktop;
  options.title = "desktop test";
  std::string error;
  ASSERT_TRUE(platform::display::Init(options, &error)) << error;

  Display* x = XOpenDisplay(name.c_str());
  ASSERT_NE(x, nullptr);
  const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 8, 8, 0, 0, 0);
  XDestroyWindow(x, gone);
  XEvent wake{};
  wake.xclient.type = ClientMessage;
  wake.xclient.window = gone;
  wake.xclient.format = 32;
  XSendEvent(x, gone, False, NoEventMask, &wake);
  XSync(x, False);  // the server's answer is handled here
  EXPECT_EQ(g_othersSeen, 0);
  XMapWindow(x, gone);
  XSync(x, False);
  EXPECT_EQ(g_othersSeen, 1) << "another error on a closed window reaches the handler before";
  XCloseDisplay(x);

  EXPECT_TRUE(platform::display::Shutdown(&error)) << error;
  unsetenv("DISPLAY");
}

}  // namespace
