/*
 * CGPSCom.h — the receiver port: a CSerial whose reader feeds the UBX/NMEA
 * parser, or runs the simulation while it is on.
 *
 * One per process (Instance), created on first use with a 2048-byte read
 * buffer, destroyed when the library is unloaded (which stops its reader).
 * The parser writes its configuration commands through this port and
 * publishes its epochs to CGPSFixHub.
 *
 * Threads: Instance/Release on the controlling thread; OnData and OnSimTick
 * on the reader thread.  The simulation speed factor is atomic.
 */
#ifndef GNSS_CGPSCOM_H
#define GNSS_CGPSCOM_H

#include <atomic>
#include <memory>

#include "CSerial.h"
#include "CUbxNmeaParser.h"

class CGPSCom : public CSerial {
 public:
  enum { kReadBufferSize = 2048 };

  static CGPSCom* Instance();
  // The port if it exists, else null (does not create it).
  static CGPSCom* Existing();
  // Destroys the port (library unload; tests start afresh with it).
  static void Release();

  CGPSCom();
  ~CGPSCom() override;

  void OnData(const BYTE* bytes, DWORD count) override;
  // While the parser holds an epoch waiting for its closing sentence, waits
  // for bytes no longer than its time-out, then publishes it: the last
  // epoch of a receiver that stops mid-cycle is not lost.
  void ReadPort() override;
  void OnSimTick() override;

  CUbxNmeaParser& Parser() { return *m_parser; }

  // 1–4 (0 → 1, above 4 → 4).
  void SetSimulationFactor(unsigned factor);
  unsigned SimulationFactor() const { return m_simFactor.load(); }
  // Sleep after a simulation step: 900 ms, or 900 >> factor at 2, 3, 4.
  static DWORD SimulationSleepMs(unsigned factor);

 private:
  static BOOL SendToReceiver(void* self, const BYTE* bytes, DWORD count);

  std::unique_ptr<CUbxNmeaParser> m_parser;
  std::atomic<unsigned> m_simFactor{1};
};

#endif  // GNSS_CGPSCOM_H
