/*
 * Fixwell.h — the exported interface of the GNSS receiver library.
 *
 * The program configures the receiver's serial port, attaches its main
 * window, starts the reader and, on every fix notification, copies the record
 * with ReadGPS.  It is the only caller of these functions, all from its GUI
 * thread.  Results are 1 for success and 0 for failure unless a line says
 * otherwise.
 *
 * Fix notification: after every complete epoch (or simulation step) the
 * reader thread posts (message, changed, 0) to every attached window;
 * changed is 1 when the receiver's constellation configuration was read back
 * different from the mask the library held.
 *
 * Threads: every export may be called from any one controlling thread; the
 * library's reader thread parses, publishes and simulates.  ReadGPS copies
 * the record under the library's lock.
 */
#ifndef GNSS_FIXWELL_H
#define GNSS_FIXWELL_H

#include "GPSInfo.h"
#include "platform/Types.h"

#if defined(FIXWELL_BUILDING)
#define FIXWELL_API __attribute__((visibility("default")))
#else
#define FIXWELL_API
#endif

// The program's fix notification message.
#define WM_GPS_FIX_NOTIFY 0x40B

extern "C" {

// Sets the receiver's port (COM<port>:) and baud rate; reopens the port (and
// restarts the reader when it runs).  1 when the port is open afterwards.
FIXWELL_API int ConfigGpsCom(int port, int baud);
// Leaves a simulation, opens the receiver port when needed and starts the
// reader; also re-requests the receiver's NMEA configuration.  1 when the
// reader runs afterwards, 0 when the port cannot be opened.
FIXWELL_API int GPSStart(void);
// Stops the reader and closes the port; 0.
FIXWELL_API int StopGps(void);
// As StopGps; nonzero.
FIXWELL_API int CloseGps(void);

// Registers window for `message` after each epoch: 1 added, 0 when the window
// was already attached (its first message stays).
FIXWELL_API int AttachWnd(HWND window, UINT message);
// 1 removed, 0 not attached.
FIXWELL_API int DttachWnd(HWND window);
// Copies the latest published record; 1 (0 for a null pointer).
FIXWELL_API int ReadGPS(GPSInfo* info);

// Receiver configuration (sent with the next epochs until acknowledged).
FIXWELL_API int SetSbas(int on);
// Constellations: bit 0 GPS, bit 1 BeiDou, bit 2 GLONASS and QZSS.
FIXWELL_API int SetLocationSystemMask(int mask);
FIXWELL_API int GetLocationSystemMask(void);
// 1: a receiver configured by binary (UBX) commands; 0: unknown.
FIXWELL_API int ConfigGNSSModule(int type);
FIXWELL_API int GetGNSSModuleType(void);

// Random-walk simulation from a fixed start point (argument unused).
FIXWELL_API void StartSimulation(int reserved = 0);
// Replays a recorded NMEA file (device path) in a loop; falls back to the
// random walk when the file holds no complete epoch.  1 when the reader runs.
FIXWELL_API int SimulationInitAndStartFromFile(const wchar_t* path);
// Simulation speed 1–4 (0 → 1, above 4 → 4).
FIXWELL_API void SetMultipleOfSimulation(unsigned factor);

// Opens the NMEA log ("Nmealog.txt" in the program's folder).
FIXWELL_API void StartLogNmea(void);
// Sentence types copied to the output port (GGA 0x1, GST 0x2, GNGSA 0x4,
// GPGSA 0x8, GSV 0x80/0x100/0x200, RMC 0x400, VTG 0x800, GLL 0x1000,
// ZDA 0x2000, TXT 0x4000); returns the mask.
FIXWELL_API int SetExportGps(int mask);
// type AND the export mask.
FIXWELL_API int IsNeedExport(int type);
// Opens the output port for forwarding; 1 when open.
FIXWELL_API int ConfigOutputCom(int port, int baud);
// Does nothing.
FIXWELL_API void LogGps(void);

}  // extern "C"

inline int ReadGPS(GPSInfo& info) { return ReadGPS(&info); }

#endif  // GNSS_FIXWELL_H
