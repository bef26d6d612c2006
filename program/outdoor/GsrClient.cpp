/*
 * GsrClient.cpp — see GsrClient.h.
 */
#include "GsrClient.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <new>

#include "CDebug.h"
#include "platform/Cp936.h"
#include "platform/DeviceDrivers.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

std::atomic<bool> s_failAllocation{false};
std::atomic<bool> s_failThread{false};

// Runs until stop is set. The wait is cut into 1000 ms slices, so the flag is looked at again even
// when the driver signals nothing.
DWORD WINAPI GsrEventThread(LPVOID parameter) {
  tagGsrClient* c = static_cast<tagGsrClient*>(parameter);
  while (!c->stop.load()) {
    if (WaitForSingleObject(c->event, 1000) != WAIT_OBJECT_0) continue;
    // GsrClose signals this same event after setting stop. The second look at the flag keeps that
    // wake-up from reaching the callback as driver data.
    if (!c->stop.load() && c->callback) c->callback(static_cast<int>(GetEventData(c->event)), c->user);
  }
  return 0;
}

bool Control(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) {
  DWORD n = 0;
  return DeviceIoControl(device, code, in, inSize, out, outSize, &n, nullptr) != FALSE;
}

// Undoes a half-finished open: GsrClose releases whichever handles are already set and skips the
// null ones.
int Fail(tagGsrClient* c, int code, tagGsrClient** out) {
  GsrClose(c);
  *out = nullptr;
  return code;
}

}  // namespace

void GsrFailAllocation(bool fail) { s_failAllocation.store(fail); }
void GsrFailThreadStart(bool fail) { s_failThread.store(fail); }

int GsrOpen(int mode, GsrCallback callback, void* user, tagGsrClient** client) {
  if (!client) return GSR_E_ARGUMENT;
  // The empty parentheses zero the whole struct. Fail and GsrClose depend on handles not yet
  // opened being null.
  tagGsrClient* c = s_failAllocation.load() ? nullptr : new (std::nothrow) tagGsrClient();
  if (!c) {
    *client = nullptr;
    return GSR_E_NOMEMORY;
  }
  c->callback = callback;
  c->user = user;
  c->device = CreateFile(L"GSR1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (c->device == INVALID_HANDLE_VALUE) {
    // CreateFile reports failure as INVALID_HANDLE_VALUE, which GsrClose would take for an open
    // handle, so it becomes null first.
    c->device = nullptr;
    return Fail(c, GSR_E_OPEN, client);
  }
  int32_t m = mode;
  if (!Control(c->device, IOCTL_GSR_SET_MODE, &m, sizeof m, nullptr, 0)) return Fail(c, GSR_E_MODE, client);
  uint8_t name[260] = {};
  if (!Control(c->device, IOCTL_GSR_GET_EVENT_NAME, nullptr, 0, name, sizeof name))
    return Fail(c, GSR_E_EVENTNAME, client);
  // The driver gives UTF-16LE text ended by a 0 unit.
  std::wstring text = platform::Utf16LeToWide(name, sizeof name);
  text = text.substr(0, std::min<size_t>(text.find(L'\0'), 259));
  // At most 259 characters are copied into the zeroed 260, so the last one stays 0 and ends the
  // name.
  std::wcsncpy(c->eventName, text.c_str(), 259);
  c->event = OpenEvent(EVENT_ALL_ACCESS, FALSE, c->eventName);
  if (!c->event) return Fail(c, GSR_E_EVENT, client);
  c->stop.store(0);
  // Started last, because the thread reads the event, callback, user pointer and stop flag from
  // its first pass on.
  c->thread = s_failThread.load() ? nullptr : CreateThread(nullptr, 0, &GsrEventThread, c, 0, nullptr);
  if (!c->thread) {
    c->stop.store(1);
    return Fail(c, GSR_E_THREAD, client);
  }
  *client = c;
  return 0;
}

int GsrGetXYZ(tagGsrClient* client, int32_t* x, int32_t* y, int32_t* z) {
  if (!client || !x || !y || !z) return GSR_E_ARGUMENT;
  // Read into a local array, so a failed read leaves the caller's three outputs untouched.
  int32_t v[3] = {};
  if (!Control(client->device, IOCTL_GSR_GET_SAMPLE, nullptr, 0, v, sizeof v)) {
    CDebug::LOG(L"GsrGetXYZ: GSR1: sample read failed\r\n");
    return GSR_E_CONTROL;
  }
  *x = v[0];
  *y = v[1];
  *z = v[2];
  return 0;
}

int GsrSetCalibration(tagGsrClient* client, int32_t x, int32_t y, int32_t z) {
  if (!client) return GSR_E_ARGUMENT;
  int32_t v[3] = {x, y, z};
  return Control(client->device, IOCTL_GSR_SET_CALIBRATION, v, sizeof v, nullptr, 0) ? 0 : GSR_E_CONTROL;
}

// The order matters: flag, wake-up, wait for the thread, and only then the handles it uses and the
// client itself. The wait has no time limit, so the callback must return, and calling this from
// the callback would wait for its own thread.
void GsrClose(tagGsrClient* client) {
  if (!client) return;
  client->stop.store(1);
  if (client->event) SetEvent(client->event);
  if (client->thread) {
    WaitForSingleObject(client->thread, INFINITE);
    CloseHandle(client->thread);
  }
  if (client->event) CloseHandle(client->event);
  if (client->device) CloseHandle(client->device);
  delete client;
}
