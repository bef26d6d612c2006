/*
 * RealStartupPorts.h — the start-up's neighbours as the program meets
 * them: the platform, the settings facade, the module group, the GUI
 * framework, the receiver library, the user-data singletons, the USB
 * monitor.
 *
 * The barometer and compass services are installed when the ports are
 * made; the calendar and trip-statistics services are installed by their
 * tools as they come (SetStartupService).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_REALSTARTUPPORTS_H
#define PROGRAM_REALSTARTUPPORTS_H

#include <cstddef>

#include "StartupPorts.h"

class CUsbMonitor;

/* A background service the start-up starts before the loop and stops after
 * it (each stop a bounded wait). */
class IStartupService {
 public:
  virtual ~IStartupService() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

/* Installs the service of a slot (not the USB monitor, which the start-up
 * owns); null removes it.  The caller keeps ownership. */
void SetStartupService(EnStartupService slot, IStartupService* service);

/* The start-up picture is a picture of the screen: at most this many
 * pixels a side (four times the 320-pixel screen's longer side) and bytes
 * (such a picture as a 32-bit BMP, with room for metadata). */
constexpr int kMaxStartupPictureSide = 1280;
constexpr size_t kMaxStartupPictureBytes = size_t{8} << 20;

/* Draws the start-up picture ("back.png" beside the program) scaled into
 * rect of dc.  A file larger than a start-up picture, or declaring more,
 * is refused from its size or its first bytes, unread; one that is there
 * but refused or cannot be read is told (the damaged-files list, as the
 * start-up picture: too large NotShown, damaged NotUsed, unreadable
 * NotRead) and the start-up screen goes on without it.  No file: nothing
 * drawn, nothing told.  True when drawn. */
bool DrawStartupPicture(HDC dc, const RECT& rect);

class RealStartupPorts : public IStartupPorts {
 public:
  RealStartupPorts();
  ~RealStartupPorts() override;

  void PickLogFileName() override;
  int WaitResidentFlash() override;
  void RestoreSaveReports() override;
  void BeginClosingSaves() override;
  void EndClosingSaves() override;
  void DetectDeviceType() override;
  void SetBacklightLevel(int level) override;
  bool CreateAppWindow(HINSTANCE instance, int showCommand) override;
  int InitConfig() override;
  int GetSetting(EnStartupSetting setting, int& value) override;
  void ReconcileTimeZone(int zone) override;
  std::wstring GetProPath() override;
  void SetFontPath(const std::wstring& path) override;
  void ShowStartInfo() override;
  int InitMainGroup() override;
  bool IsUsbEventSet() override;
  void RunAutorun(bool waitUsb) override;
  void SetBatteryType(int type) override;
  std::wstring GetLanguagePath() override;
  std::wstring GetLanguageDll() override;
  void SetResDll(const std::wstring& path) override;
  void SetLanguageId(int id) override;
  void GetGpsConfig(int& port, int& baud) override;
  void ConfigGpsCom(int port, int baud) override;
  void AttachFixWindow(UINT message) override;
  void StartAppTick() override;
  void Log(const char* line) override;
  void SetDesignSize(int width, int height) override;
  void ReadMapVersion() override;
  void AddWindow(int type) override;
  void CreateAlarmPtMgr() override;
  void LoadWptRoute() override;
  void ApplyPageOrder() override;
  void ShowFirstPage() override;
  void AttachTrackObserver() override;
  void LoadTracks() override;
  void GpsStart() override;
  int GetGnssModuleKind() override;
  void SetGpsMode(int mode) override;
  void SetSbas(int on) override;
  void Beep() override;
  void SetSoundKey(int on) override;
  void SetExportGps(int mask) override;
  void ConfigOutputCom(int port, int baud) override;
  void SetScreenshots(int on) override;
  void SetQueryTaskPriority(int priority) override;
  bool IsReducedModel() override;
  void StartService(EnStartupService service) override;
  int RunLoop() override;
  void StopAppTick() override;
  void StopGps() override;
  void ReleaseGpsHub() override;
  void ReleaseTrackMan() override;
  void ReleaseWptMgr() override;
  void ReleaseRouteMgr() override;
  void ReleaseUserDataProxy() override;
  void StopService(EnStartupService service) override;
  void ReleaseMainGroup() override;
  void ReleaseApplication() override;
  bool IsUsbPlugged() override;
  void PowerOff() override;
  void DestroyServices() override;

 private:
  CUsbMonitor* m_pUsb = nullptr;
};

#endif  // PROGRAM_REALSTARTUPPORTS_H
