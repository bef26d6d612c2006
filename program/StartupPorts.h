/*
 * StartupPorts.h — every neighbour the start-up and shutdown body calls,
 * as one interface: the device environment, the settings it reads, the
 * GUI framework, the receiver library, the user-data singletons and the
 * services.  The program runs the body over the real ports
 * (RealStartupPorts); tests run it over a recording fake, so the order of
 * the steps and the paths of each outcome can be checked without a device.
 *
 * Each member does one call of a neighbour (or one start-up step that is
 * tested on its own, such as PickLogFileName) and returns its result.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_STARTUPPORTS_H
#define PROGRAM_STARTUPPORTS_H

#include <string>

#include "platform/Types.h"

/* Settings the body reads.  GetSetting gives 0 when the read fails. */
enum class EnStartupSetting {
  TimeZone,
  BatteryType,
  Language,
  DiffGps,
  SoundPower,
  SoundKey,
  InterfaceMode,
  InterfaceBaud,
  InterfaceGGA,
  InterfaceGSA,
  InterfaceGSV,
  InterfaceRMC,
  InterfaceVTG,
  InterfaceGLL,
  InterfaceZDA,
  InterfaceTXT
};

/* The background services of the start-up, in their start order. */
enum class EnStartupService { Calendar, Barometer, Compass, TripStat, UsbMonitor };

class IStartupPorts {
 public:
  virtual ~IStartupPorts() = default;

  // ---- Device environment (steps 1-4)
  virtual void PickLogFileName() = 0;
  virtual int WaitResidentFlash() = 0;
  virtual void DetectDeviceType() = 0;
  virtual void SetBacklightLevel(int level) = 0;
  /* Application window, main frame, hidden shell windows, splash; false
   * when the window cannot be created. */
  virtual bool CreateAppWindow(HINSTANCE instance, int showCommand) = 0;

  // ---- Settings and module group (steps 5-11)
  virtual int InitConfig() = 0;
  /* Hands the reports of saves the last run could not show (a settings
   * file trimmed at power-off) to the start-up report of damaged files. */
  virtual void RestoreSaveReports() = 0;
  /* Around the saves of the shutdown: a failure the next start-up must
   * tell, even when no note of it could be written (SaveReports.h). */
  virtual void BeginClosingSaves() = 0;
  virtual void EndClosingSaves() = 0;
  virtual int GetSetting(EnStartupSetting setting, int& value) = 0;
  virtual void ReconcileTimeZone(int zone) = 0;
  virtual std::wstring GetProPath() = 0;
  virtual void SetFontPath(const std::wstring& path) = 0;
  virtual void ShowStartInfo() = 0;
  /* Gets and initialises the module group; 0 when there is none or its
   * Init fails. */
  virtual int InitMainGroup() = 0;
  /* The USB-connection event is set at this moment. */
  virtual bool IsUsbEventSet() = 0;
  virtual void RunAutorun(bool waitUsb) = 0;
  virtual void SetBatteryType(int type) = 0;
  virtual std::wstring GetLanguagePath() = 0;
  virtual std::wstring GetLanguageDll() = 0;
  virtual void SetResDll(const std::wstring& path) = 0;
  virtual void SetLanguageId(int id) = 0;

  // ---- Receiver and tick (steps 12-13)
  virtual void GetGpsConfig(int& port, int& baud) = 0;
  virtual void ConfigGpsCom(int port, int baud) = 0;
  virtual void AttachFixWindow(UINT message) = 0;
  virtual void StartAppTick() = 0;

  // ---- Pages and user data (steps 14-16)
  virtual void Log(const char* line) = 0;
  virtual void SetDesignSize(int width, int height) = 0;
  /* Reads the map data set's version (sets g_bMapDataA11) before the
   * pages are made. */
  virtual void ReadMapVersion() = 0;
  virtual void AddWindow(int type) = 0;
  virtual void CreateAlarmPtMgr() = 0;
  virtual void LoadWptRoute() = 0;
  virtual void ApplyPageOrder() = 0;
  virtual void ShowFirstPage() = 0;
  virtual void AttachTrackObserver() = 0;
  virtual void LoadTracks() = 0;

  // ---- Receiver start, sound, NMEA output, screenshots (steps 17-20)
  virtual void GpsStart() = 0;
  virtual int GetGnssModuleKind() = 0;
  virtual void SetGpsMode(int mode) = 0;
  virtual void SetSbas(int on) = 0;
  virtual void Beep() = 0;
  virtual void SetSoundKey(int on) = 0;
  virtual void SetExportGps(int mask) = 0;
  virtual void ConfigOutputCom(int port, int baud) = 0;
  virtual void SetScreenshots(int on) = 0;
  virtual void SetQueryTaskPriority(int priority) = 0;

  // ---- Services and the loop (steps 21-22)
  virtual bool IsReducedModel() = 0;
  virtual void StartService(EnStartupService service) = 0;
  /* Runs the message loop; the code given to Exit. */
  virtual int RunLoop() = 0;

  // ---- Shutdown
  virtual void StopAppTick() = 0;
  virtual void StopGps() = 0;
  virtual void ReleaseGpsHub() = 0;
  virtual void ReleaseTrackMan() = 0;
  virtual void ReleaseWptMgr() = 0;
  virtual void ReleaseRouteMgr() = 0;
  virtual void ReleaseUserDataProxy() = 0;
  /* Stops the service (a bounded wait); the calendar, barometer and
   * compass services are freed with it. */
  virtual void StopService(EnStartupService service) = 0;
  virtual void ReleaseMainGroup() = 0;
  virtual void ReleaseApplication() = 0;
  /* The USB monitor saw the cable (read after it is stopped). */
  virtual bool IsUsbPlugged() = 0;
  virtual void PowerOff() = 0;
  /* Destroys the USB monitor and the trip-statistics object. */
  virtual void DestroyServices() = 0;
};

#endif  // PROGRAM_STARTUPPORTS_H
