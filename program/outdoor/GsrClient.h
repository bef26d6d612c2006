/*
 * GsrClient.h — the program's access to the G-sensor driver "GSR1:": open
 * it in a mode, read samples, hand it calibration offsets, and, while open,
 * an event thread that passes the driver's event data to a callback.
 *
 * Results: 0 or one of the GSR_E_* codes.  A failed open leaves nothing
 * open.  Threads: a client is used by one thread at a time; the callback
 * runs on the client's event thread.
 */
#ifndef PROGRAM_OUTDOOR_GSRCLIENT_H
#define PROGRAM_OUTDOOR_GSRCLIENT_H

#include <atomic>
#include <cstdint>

#include "platform/Types.h"

constexpr int GSR_E_NOMEMORY = static_cast<int>(0x80001001);
constexpr int GSR_E_OPEN = static_cast<int>(0x80001002);
constexpr int GSR_E_MODE = static_cast<int>(0x80001003);
constexpr int GSR_E_EVENTNAME = static_cast<int>(0x80001004);
constexpr int GSR_E_EVENT = static_cast<int>(0x80001005);
constexpr int GSR_E_THREAD = static_cast<int>(0x80001006);
constexpr int GSR_E_ARGUMENT = static_cast<int>(0x80001007);
constexpr int GSR_E_CONTROL = static_cast<int>(0x80001008);

using GsrCallback = void (*)(int eventData, void* user);

struct tagGsrClient {
  HANDLE device;
  HANDLE thread;
  HANDLE event;
  std::atomic<int> stop;
  GsrCallback callback;
  void* user;
  wchar_t eventName[260];
};

int GsrOpen(int mode, GsrCallback callback, void* user, tagGsrClient** client);
int GsrGetXYZ(tagGsrClient* client, int32_t* x, int32_t* y, int32_t* z);
int GsrSetCalibration(tagGsrClient* client, int32_t x, int32_t y, int32_t z);
/* Stops the event thread (it looks at its flag at least once a second),
 * closes the event and the driver and frees the client; nothing for null. */
void GsrClose(tagGsrClient* client);

/* Test hooks: the allocation and the thread start of the next opens fail
 * while set. */
void GsrFailAllocation(bool fail);
void GsrFailThreadStart(bool fail);

#endif  // PROGRAM_OUTDOOR_GSRCLIENT_H
