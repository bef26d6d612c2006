/*
 * Fixwell.cpp — the library's exported functions and its load and unload.
 */
#include "Fixwell.h"

#include <atomic>

#include "CDebug.h"
#include "CGPSCom.h"
#include "CGPSFixHub.h"
#include "GpsSimulator.h"
#include "NmeaLog.h"

namespace {

// Exported C functions that pass each request on to the port object, its parser, the window hub or
// the simulator. Starting a receiver or a simulation obtains the port object through Instance();
// stopping and querying use Existing() and accept null, when there is nothing to stop or report.
// One process-wide flag selects receiver or simulation, and the start functions set it before they
// start the reader.
std::atomic<int> g_exportMask{0};

__attribute__((constructor)) void FixwellLoad() {
  CDebug::LOG(L"Gps Initlizationed !");
  OpenNmeaLogByMarker();
}

// Release comes first because the reader appends to the NMEA log, and CDebug stops last because a
// short log write still reports through it.
__attribute__((destructor)) void FixwellUnload() {
  CDebug::LOG(L"Gps Moudle Finalization!");
  CGPSCom::Release();
  CloseNmeaLog();
  CDebug::Stop();
}

}  // namespace

int ConfigGpsCom(int port, int baud) { return CGPSCom::Instance()->Config(port, baud); }

int GPSStart(void) {
  SetGpsSimulation(false);
  CGPSCom* com = CGPSCom::Instance();
  com->Start();
  com->Parser().OnStart();
  return com->IsRunning() && com->IsOpen() ? 1 : 0;
}

int StopGps(void) {
  CGPSCom* com = CGPSCom::Existing();
  if (com && com->IsRunning()) com->StopThread();
  return 0;
}

int CloseGps(void) {
  StopGps();
  return 1;
}

int AttachWnd(HWND window, UINT message) { return CGPSFixHub::Instance().Attach(window, message); }

int DttachWnd(HWND window) { return CGPSFixHub::Instance().Detach(window); }

int ReadGPS(GPSInfo* info) {
  if (!info) return 0;
  CGPSFixHub::Instance().Read(*info);
  return 1;
}

int SetSbas(int on) {
  CGPSCom::Instance()->Parser().SetSbas(on);
  return 1;
}

int SetLocationSystemMask(int mask) {
  CGPSCom::Instance()->Parser().SetLocationSystemMask(mask);
  return 1;
}

int GetLocationSystemMask(void) {
  CGPSCom* com = CGPSCom::Existing();
  return com ? com->Parser().LocationSystemMask() : 0;
}

// Without a port object only the static type is stored. With one, the parser is told only of a
// real change, so repeating the current type does nothing.
int ConfigGNSSModule(int type) {
  CGPSCom* com = CGPSCom::Existing();
  if (!com) {
    CUbxNmeaParser::SetModuleType(type);
  } else if (type != CUbxNmeaParser::ModuleType()) {
    CUbxNmeaParser::SetModuleType(type);
    com->Parser().OnModuleTypeChanged(type);
  }
  return 1;
}

int GetGNSSModuleType(void) { return CUbxNmeaParser::ModuleType(); }

// The walk's start record is filled before the flag goes up, so a reader already running does not
// step from an unprepared one.
void StartSimulation(int) {
  GpsSimulator::Instance().InitWalk();
  SetGpsSimulation(true);
  CGPSCom* com = CGPSCom::Instance();
  com->WakeReader();
  com->Start();
}

int SimulationInitAndStartFromFile(const wchar_t* path) {
  GpsSimulator::Instance().OpenReplay(path ? path : L"");
  SetGpsSimulation(true);
  CGPSCom* com = CGPSCom::Instance();
  com->WakeReader();
  com->Start();
  return com->IsRunning() ? 1 : 0;
}

void SetMultipleOfSimulation(unsigned factor) { CGPSCom::Instance()->SetSimulationFactor(factor); }

void StartLogNmea(void) { OpenNmeaLog(nullptr, false); }

int SetExportGps(int mask) {
  g_exportMask.store(mask);
  return mask;
}

// Returns the common bits, not 0 or 1: with mask 0x480, type 0x400 gives 0x400 and type 0x1 gives
// 0.
int IsNeedExport(int type) { return type & g_exportMask.load(); }

int ConfigOutputCom(int port, int baud) { return CGPSCom::Instance()->Parser().ConfigOutput(port, baud); }

void LogGps(void) {}
