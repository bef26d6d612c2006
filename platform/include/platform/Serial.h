/*
 * Serial.h — serial ports of the device API ("COM1:" … "COM255:").
 *
 * A port is opened with CreateFile(L"COMn:", GENERIC_READ | GENERIC_WRITE, 0,
 * NULL, OPEN_EXISTING, 0, NULL), read and written with ReadFile / WriteFile
 * and closed with CloseHandle, like a file; the functions below set its line
 * state, time-outs and event mask.
 *
 * On this host a port number maps to a terminal device: a real tty
 * ("/dev/ttyUSB0") or a pseudo-terminal ("/dev/pts/3").  The map comes from
 * platform::serial::MapPort, else from the environment variable CORVANE_COM<n>
 * (e.g. CORVANE_COM7=/dev/ttyACM0); an unmapped port does not exist
 * (ERROR_FILE_NOT_FOUND).  The line runs raw (binary, no echo, no line
 * editing, no flow control).
 *
 * A port mapped to "nmea-replay:<device path>" is a receiver replaying a
 * recorded NMEA log: the first epoch at once, then one epoch per second of
 * the platform clock (so a run on the manual clock is repeatable), from the
 * start again after the last; an epoch begins at each sentence of the type
 * the log begins with (CORVANE_REPLAY_SPEED=N: N epochs a second, 1-100).
 * Bytes written to it are dropped.  A missing or
 * empty log makes the port not exist.  A device tree maps its own ports in
 * "\Drivers\serial.txt" ("COM6=nmea-replay:\SDMMC\drive.nmea", one a
 * line), looked up after MapPort and the environment; only replays are
 * taken from there.
 *
 * How this layer differs from the device:
 *   - A port can be opened once per process at a time (ERROR_ACCESS_DENIED
 *     for a second open), whatever the share mode; other processes are not
 *     seen.
 *   - Only EV_RXCHAR is ever reported by WaitCommEvent; the other event bits
 *     are accepted and never signalled.  WaitCommEvent fails with
 *     ERROR_BROKEN_PIPE when the other end has hung up and no byte is queued.
 *   - ClearCommError reports no line errors (always 0) and the receive and
 *     transmit queue lengths of the host driver.
 *   - DCB flow-control fields are kept and read back but not applied.
 *
 * Threads: any thread may call any function on a port handle.  SetCommMask
 * (any mask) and CloseHandle release a thread blocked in WaitCommEvent on
 * that port: its wait returns TRUE with an event mask of 0.  Reads and
 * writes on one port are each serialised.
 */
#ifndef PLATFORM_SERIAL_H
#define PLATFORM_SERIAL_H

#include <string>

#include "platform/Types.h"

/* Line settings of a port. */
typedef struct _DCB {
  DWORD DCBlength;  /* sizeof(DCB) */
  DWORD BaudRate;   /* CBR_… or any rate the host driver supports */
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize; /* 5–8 */
  BYTE Parity;   /* NOPARITY … SPACEPARITY */
  BYTE StopBits; /* ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS */
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} DCB, *LPDCB;

/* Time-outs in milliseconds.  Reads: ReadIntervalTimeout MAXDWORD with both
 * totals 0 returns at once with what is queued; otherwise a read ends when
 * all bytes came, when the total (multiplier × bytes + constant, both 0 = no
 * limit) has passed, or when more than the interval (0 = none) passed
 * between two bytes.  Writes end after all bytes or after the total. */
typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

typedef struct _COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;  /* bytes received and not yet read */
  DWORD cbOutQue; /* bytes not yet sent */
} COMSTAT, *LPCOMSTAT;

#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define DTR_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_TOGGLE 3

/* Event mask bits. */
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100

/* PurgeComm flags. */
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

/* ClearCommError error bits (never reported here). */
#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010

/* All functions fail with ERROR_INVALID_HANDLE for a handle that is not an
 * open serial port. */

/* Current line settings. */
PLATFORM_API BOOL GetCommState(HANDLE port, LPDCB dcb);
/* Applies baud rate, byte size, parity and stop bits; ERROR_INVALID_PARAMETER
 * for a rate or format the host driver cannot set. */
PLATFORM_API BOOL SetCommState(HANDLE port, LPDCB dcb);
PLATFORM_API BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
PLATFORM_API BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
/* Sets the events WaitCommEvent waits for and releases a pending wait. */
PLATFORM_API BOOL SetCommMask(HANDLE port, DWORD eventMask);
PLATFORM_API BOOL GetCommMask(HANDLE port, LPDWORD eventMask);
/* Blocks until an event of the mask happens (EV_RXCHAR: a byte is queued) or
 * the wait is released (*eventMask = 0).  overlapped must be null.  Fails
 * with ERROR_INVALID_PARAMETER when the mask is 0. */
PLATFORM_API BOOL WaitCommEvent(HANDLE port, LPDWORD eventMask, LPOVERLAPPED overlapped);
/* Line errors (*errors = 0) and queue lengths; either pointer may be null. */
PLATFORM_API BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
/* Discards queued input (PURGE_RXCLEAR) and/or output (PURGE_TXCLEAR). */
PLATFORM_API BOOL PurgeComm(HANDLE port, DWORD flags);
/* Queue sizes are the host driver's; accepted and ignored. */
PLATFORM_API BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);

namespace platform {
namespace serial {

/* Maps COM<port>: to a host terminal device (UTF-8 path); an empty path
 * removes the mapping.  Takes effect at the next open. */
PLATFORM_API void MapPort(int port, const std::string& hostDevice);
/* The host device of a port ("" when unmapped): the map, else CORVANE_COM<n>. */
PLATFORM_API std::string HostDeviceOf(int port);

/* The port number of a device name "COMn:" (case-insensitive, the colon may
 * be left out), or -1 when the name is not a serial port.  CreateFile takes
 * the stream-device form "COM0:" … "COM9:" (optionally after "\" or
 * "\$device\"). */
PLATFORM_API int PortNumberOf(const wchar_t* name);

}  // namespace serial
}  // namespace platform

#endif /* PLATFORM_SERIAL_H */
