/*
 * StreamDevice.h — how the platform's drivers plug named stream devices
 * ("COM1:", "BKL1:" …) into CreateFile/ReadFile/WriteFile (internal to the
 * Platform library).
 *
 * A driver registers an opener for a three-letter prefix.  CreateFile of a
 * name of the form "XXXn:" (optionally after "\" or "\$device\") calls it;
 * the object it returns is put in the handle table and ReadFile, WriteFile
 * and FlushFileBuffers call its virtual functions.  File handles use the same
 * base, so those functions dispatch on the object alone.
 *
 * Threads: registration and lookup take one internal mutex; the object's
 * functions may be called from any thread and must lock what they share.
 */
#ifndef PLATFORM_SRC_FILES_STREAMDEVICE_H
#define PLATFORM_SRC_FILES_STREAMDEVICE_H

#include <functional>
#include <memory>
#include <string>

#include "../kernel/Handles.h"
#include "platform/Types.h"

namespace platform {

class StreamObject : public KernelObject {
 public:
  using KernelObject::KernelObject;
  // Each returns ERROR_SUCCESS or the device's error code; *done counts the
  // bytes moved, also on failure.
  virtual DWORD Read(void* buffer, DWORD size, DWORD* done) = 0;
  virtual DWORD Write(const void* buffer, DWORD size, DWORD* done) = 0;
  virtual DWORD Flush() { return ERROR_SUCCESS; }
  // DeviceIoControl: ERROR_SUCCESS or the device's error; *returned counts
  // the output bytes written.  Devices without control codes refuse all.
  virtual DWORD IoControl(DWORD /*code*/, const void* /*in*/, DWORD /*inSize*/, void* /*out*/,
                          DWORD /*outSize*/, DWORD* /*returned*/) {
    return ERROR_NOT_SUPPORTED;
  }
};

// name: the full name given to CreateFile ("COM1:"), access GENERIC_* bits,
// share FILE_SHARE_* bits.  Returns ERROR_SUCCESS with obj set, or an error.
using StreamOpener = std::function<DWORD(const std::wstring& name, DWORD access, DWORD share,
                                         std::shared_ptr<StreamObject>& obj)>;

// prefix: three letters, compared case-insensitively ("COM").  A second
// registration of the same prefix replaces the first; an empty opener removes it.
void RegisterStreamDevice(const std::wstring& prefix, StreamOpener opener);

// True when name has the stream-device form; prefix receives its three letters.
bool IsStreamDeviceName(const std::wstring& name, std::wstring* prefix);

}  // namespace platform

#endif  // PLATFORM_SRC_FILES_STREAMDEVICE_H
