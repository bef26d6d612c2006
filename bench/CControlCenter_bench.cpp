// Settings table: getter throughput over a mixed set of 50 settings against
// a std::unordered_map<std::wstring, int> holding the same values (every
// screen reads the settings; target: under 1 µs a getter, within 20× of the
// map), and an int setter's write-through save against writing the same
// bytes with write, fsync and rename directly (target: within 1.5×), and
// the same with the folder sync that a durable replacement also needs.  Each
// pair runs in this program on the same data; the table at the end prints
// the ratio (ours / peer time; above 1 = slower).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "CControlCenter.h"
#include "PeerRatio.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

using Getter = int (*)(CControlCenter*);

// 50 settings of every kind: switches, enumerations, doubles, coordinate
// section keys, settings without default (present in the file).
#define G(getter, type) [](CControlCenter* c) { type v{}; c->getter(v); return static_cast<int>(v); }
const Getter kGetters[] = {
    G(GetSystemGPSMode, enSystemGPSMode), G(GetSystemDiffGPS, enOnOFF), G(GetSystemExternPowerLose, enSystemExternPowerLose),
    G(GetSystemBatteryType, enSystemBatteryType), G(GetSystemNaviType, enSystemNaviType),
    G(GetSystemRoadNaviChoise, enSystemRoadNaviChose), G(GetDisplayBacklightTime, enDisplayBacklightTime),
    G(GetDisplayScreenOff, enDisplayScreenOff), G(GetDisplayScreenshots, enOnOFF), G(GetBacklightLevel, int),
    G(GetInterfaceMode, enInterfaceMode), G(GetInterfaceBaud, enInterfaceBaud), G(GetInterfaceGGA, enOnOFF),
    G(GetInterfaceRMC, enOnOFF), G(GetAlarmLeave, enOnOFF), G(GetAlarmLeaveDis, double), G(GetAlarmCloseto, enOnOFF),
    G(GetAlarmClosetoDis, double), G(GetAlarmYaw, enOnOFF), G(GetAlarmYawDis, double), G(GetAlarmGPS, enOnOFF),
    G(GetAlarmClose, enAlarmClose), G(GetAlarmPt, enOnOFF), G(GetMapDirection, enMapDirection),
    G(GetMapDetail, enMapDetail), G(GetMapNaviDataType, int), G(GetNaviMapNaviDataType, int),
    G(GetCompassSwitchSpeed, int), G(GetCompassSwitchTime, int), G(GetTimeFormate, enTimeFormate),
    G(GetUnitHeight, enUnitHeight), G(GetUnitDisSpeed, enUnitDisSpeed), G(GetUnitArea, enUnitArea),
    G(GetCordinateType, enCordinateType), G(GetCordinateEllipsoidType, enCordinateEllipsoidType),
    G(GetCordinateUnit, enUnitAngle), G(GetCordinateProjectionType, enCordinateProjectionType),
    G(GetCordinateNorthAngle, double), G(GetCordinateEllipsoidLongAxle, double),
    G(GetCordinateEllipsoidFlatRate, double), G(GetCordinateProjectionCentralMeridian, double),
    G(GetCordinateProjectionScaleFactor, double), G(GetSoundAlarm, enOnOFF), G(GetSoundKey, enOnOFF),
    G(GetSoundPower, enOnOFF), G(GetInputPinYin, enOnOFF), G(GetInputEnglish, enOnOFF), G(GetInputNUM, enOnOFF),
    G(GetBarometerMode, int), G(GetRouteInfoDataType, int)};
#undef G
constexpr int kCount = sizeof kGetters / sizeof kGetters[0];
static_assert(kCount == 50, "the mix holds 50 settings");

// A device root with a settings file holding every one of the 50 values.
struct Fixture {
  platform::testing::TempDeviceRoot root{"settings_bench_"};
  Fixture() {
    std::filesystem::create_directories(root.Host("ResidentFlash/UserData/Config"));
    CControlCenter* c = CControlCenter::Instance();
    c->SetMapNaviDataType(0x0A0B0C0D);
    c->SetNaviMapNaviDataType(0x01020304);
    c->SetBarometerMode(1);
    c->SetRouteInfoDataType(0x1514);
    c->SetAlarmYawDis(35.0);
    c->SaveConfig();
  }
  ~Fixture() { CControlCenter::ReleaseInstance(); }
};

void BM_Getter_Settings(benchmark::State& state) {
  Fixture f;
  CControlCenter* c = CControlCenter::Instance();
  for (auto _ : state) {
    int sum = 0;
    for (Getter g : kGetters) sum += g(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Getter_UnorderedMap(benchmark::State& state) {
  std::unordered_map<std::wstring, int> map;
  std::vector<std::wstring> keys;
  for (int i = 0; i < kCount; ++i) {
    keys.push_back(L"Section" + std::to_wstring(i % 12) + L"/Key" + std::to_wstring(i));
    map[keys.back()] = i;
  }
  for (auto _ : state) {
    int sum = 0;
    for (const std::wstring& k : keys) {
      auto it = map.find(k);
      sum += it != map.end() ? it->second : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Save_IntSetter(benchmark::State& state) {
  Fixture f;
  CControlCenter* c = CControlCenter::Instance();
  int n = 0;
  for (auto _ : state) {
    const enAlarmClose value = static_cast<enAlarmClose>(n++ % 7);
    if (c->SetAlarmClose(value) != 1) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// The direct write, with (syncFolder) or without the folder sync that makes
// the rename itself durable, as the settings store's replacement does.
void DirectSave(benchmark::State& state, bool syncFolder) {
  Fixture f;
  const std::string path = f.root.Host("ResidentFlash/UserData/Config/Config.xml");
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string temp = path + ".tmp";
  for (auto _ : state) {
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0 ||
        close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0)
      state.SkipWithError("write failed");
    if (syncFolder) {
      const int dir = open(f.root.Host("ResidentFlash/UserData/Config").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0 || fsync(dir) != 0) state.SkipWithError("folder sync failed");
      if (dir >= 0) close(dir);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Save_WriteFsyncRename(benchmark::State& state) { DirectSave(state, false); }
void BM_Save_WriteFsyncRenameFolderSync(benchmark::State& state) { DirectSave(state, true); }

BENCHMARK(BM_Getter_Settings);
BENCHMARK(BM_Getter_UnorderedMap);
BENCHMARK(BM_Save_IntSetter)->UseRealTime();
BENCHMARK(BM_Save_WriteFsyncRename)->UseRealTime();
BENCHMARK(BM_Save_WriteFsyncRenameFolderSync)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  peerratio::Reporter reporter(
      {{"Getter_Settings", "Getter_UnorderedMap"}, {"Save_IntSetter", "Save_WriteFsyncRename"},
       {"Save_IntSetter", "Save_WriteFsyncRenameFolderSync"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
