/*
 * IGPSProtocol.h — the abstract receiver-stream parser of the GNSS library.
 *
 * A parser is fed the raw bytes read from a receiver (or a replay file) by
 * the one thread that owns it, and calls its epoch callback, on that same
 * thread, each time a complete fix epoch has been assembled.  Parsers that
 * talk back to the receiver (configuration commands) write through the send
 * function they were given.
 *
 * Threads: not thread-safe; only the feeding thread calls Input.  The send
 * function and callback are set before feeding starts.
 */
#ifndef GNSS_IGPSPROTOCOL_H
#define GNSS_IGPSPROTOCOL_H

#include "GPSInfo.h"
#include "platform/Types.h"

// Called with the parser's working record after every complete epoch.
typedef void (*GPSEpochCallback)(GPSInfo* info, void* user);

// Writes count bytes to the receiver; TRUE when all were written.  context is
// the value given with the function.
typedef BOOL (*GPSSendFunction)(void* context, const BYTE* bytes, DWORD count);

class IGPSProtocol {
 public:
  IGPSProtocol() = default;
  IGPSProtocol(const IGPSProtocol&) = delete;
  IGPSProtocol& operator=(const IGPSProtocol&) = delete;

  // Feeds received bytes (any split: a sentence may span several calls).
  virtual void Input(const BYTE* bytes, DWORD count) = 0;
  // Opens the output port that selected sentences are copied to; 1 when open.
  virtual int ConfigOutput(int port, int baud) = 0;
  virtual void SetEpochCallback(GPSEpochCallback callback, void* user) {
    m_epochCallback = callback;
    m_user = user;
  }
  // Called after the reader has been (re)started.
  virtual void OnStart() {}
  virtual ~IGPSProtocol() = default;

  void SetSendFunction(GPSSendFunction send, void* context) {
    m_send = send;
    m_sendContext = context;
  }

 protected:
  GPSSendFunction m_send = nullptr;
  void* m_sendContext = nullptr;
  GPSEpochCallback m_epochCallback = nullptr;
  void* m_user = nullptr;
};

#endif  // GNSS_IGPSPROTOCOL_H
