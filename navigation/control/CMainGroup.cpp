/*
 * CMainGroup.cpp — the module hub: shutdown order, history list, place
 * names, additional maps at engine start and the free-space check.
 */
#include "CMainGroup.h"

#include "CQueryProxy.h"

#include "CAdditionMap.h"
#include "CControlCenter.h"
#include "CStatData.h"
#include "CUserPointData.h"
#include "control/CSysPaths.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "sde/CGIS_MapSetting.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"

namespace {

// Brings the program's parts up and down and lets other libraries plug in through function tables.
// Init loads the statistics, starts the map engine through InitValdrin and then loads the history
// list; ReleaseMainGroup undoes this in a fixed order. Registered modules, history functions,
// place-name functions and the volume query sit in file-level variables, so they are shared by the
// whole program and stay set after the group object is deleted. The place-name functions must be
// registered before city names or addresses can be answered, while history and volume query have
// built-in defaults.
typedef void (*PFN_DESTROY_HISTORY)(CUserHistoryManager* list);

const int kHistoryMax = 50;
const int kDefaultCity = 1100;
// Compared with whole kilobytes of 1024 bytes, so the limit is 512000 bytes.
const uint64_t kMinFreeKb = 500;

// Copies of the registered callbacks; an empty slot holds null pointers, which every caller tests
// before the call.
ST_MAINGROUP_MODULE g_modules[MAINGROUP_MODULE_COUNT] = {};
// The history list of the user data, the owner the program uses.
CUserHistoryManager* CreateUserHistory() { return new CUserHistoryManager(); }
int InitUserHistory(CUserHistoryManager* list, const wchar_t* folder, const wchar_t* fileName, int maxCount) {
  return list->Init(folder, fileName, maxCount);
}
void DestroyUserHistory(CUserHistoryManager* list) { delete list; }
const ST_HISTORY_FUNCS kUserHistory = {CreateUserHistory, InitUserHistory, DestroyUserHistory};

// The set used for the next creation. It can be replaced while a list exists, which is why the
// matching destroy function is kept apart.
ST_HISTORY_FUNCS g_history = kUserHistory;
// The functions that made g_historyList, which must also destroy it.
PFN_DESTROY_HISTORY g_historyDestroy = nullptr;
ST_PLACE_NAME_FUNCS g_places = {};
// True only when g_places holds all seven functions, so the lookups test this one flag instead of
// each pointer.
bool g_hasPlaces = false;
CUserHistoryManager* g_historyList = nullptr;

// Start-up texts in the order the start-up shows them.
const int kStartSteps = 6;
// Column 0 is Chinese, column 1 English; ShowAPStartInfo picks the column by language and the row
// by g_startStep.
const wchar_t* const kStartTexts[kStartSteps][2] = {
    {L"\u6b63\u5728\u52a0\u8f7d\u914d\u7f6e\u6587\u4ef6", L"Loading Config"},
    {L"\u6b63\u5728\u521d\u59cb\u5316\u5730\u56fe\u5f15\u64ce", L"Init Map Engine"},
    {L"\u6b63\u5728\u914d\u7f6e\u5730\u56fe", L"Set Map"},
    {L"\u6b63\u5728\u52a0\u8f7d\u8d44\u6e90\u6587\u4ef6", L"Loading Resource"},
    {L"\u6b63\u5728\u521d\u59cb\u5316\u7a97\u53e3", L"Init Window"},
    {L"\u6b63\u5728\u52a0\u8f7d\u822a\u70b9\u822a\u7ebf\u6570\u636e", L"Loading Waypt&Route"},
};
int g_startStep = 0;
PFN_DRAW_START_TEXT g_startDrawer = nullptr;

// Reports the bytes available to the caller, which a quota can make smaller than the volume's
// total free space. On failure freeBytes is left as it was.
int PlatformFreeBytes(const wchar_t* volume, uint64_t& freeBytes) {
  ULARGE_INTEGER avail;
  avail.QuadPart = 0;
  if (!GetDiskFreeSpaceEx(volume, &avail, nullptr, nullptr)) return 0;
  freeBytes = avail.QuadPart;
  return 1;
}

PFN_VOLUME_FREE_BYTES g_volumeQuery = PlatformFreeBytes;

// All three functions are required before a list is created, so that one which could not be
// initialised or destroyed never comes into being.
bool HistoryUsable() { return g_history.Create && g_history.Init && g_history.Destroy; }

void ReleaseModule(EnMainGroupModule slot) {
  if (g_modules[slot].Release) g_modules[slot].Release();
}

// Engine folder texts are code page 936 of at most 128 bytes.
std::string EngineText(const std::wstring& path) {
  // The cut to 127 bytes leaves the last of the 128 for the terminating zero.
  std::string text = platform::WideToCp936(path);
  if (text.size() > 127) text.resize(127);
  return text;
}

// Asks for a directory entry of exactly this name, so the path must come without a trailing
// backslash. The search handle has to be closed on success or it leaks.
bool FolderExists(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFile(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// The map folder of the device's own flash, when the configured one is missing.
const char kFixedMapFolder[] = "\\ResidentFlash\\Corvane\\map";
const wchar_t kFixedTerrainFolder[] = L"\\ResidentFlash\\additionmap";

// Place-name functions may return null for an unknown id; that becomes an empty string, which
// GetAddress leaves out.
std::wstring Name(const char* text) { return text ? platform::Cp936ToWide(text) : std::wstring(); }

}  // namespace

CMainGroup* CMainGroup::m_pSelf = nullptr;

CMainGroup* CMainGroup::GetMainGroup() {
  if (!m_pSelf) m_pSelf = new CMainGroup();
  return m_pSelf;
}

// The control center goes first and the map views before the statistics. Deleting CStatData writes
// State.ini; it keeps its own copy of the path and so does not need the control center any more.
// Pointers from GetMainGroup and GetHistoryMng are dead afterwards.
void CMainGroup::ReleaseMainGroup() {
  CControlCenter::ReleaseInstance();
  ReleaseModule(MAINGROUP_NAVI_MAPVIEW);
  ReleaseModule(MAINGROUP_BROW_MAPVIEW);
  CStatData::ReleaseInstance();
  ReleaseModule(MAINGROUP_ROUTE_STATE);
  if (g_historyList) {
    // The list goes back to the function set that created it, even if SetHistoryFunctions has
    // installed another since.
    if (g_historyDestroy) g_historyDestroy(g_historyList);
    g_historyList = nullptr;
    g_historyDestroy = nullptr;
  }
  delete m_pSelf;
  m_pSelf = nullptr;
  // Lets a second start-up in the same process show its texts from the first one again.
  g_startStep = 0;
}

void CMainGroup::SetStartTextDrawer(PFN_DRAW_START_TEXT drawer) { g_startDrawer = drawer; }

// Each call shows the next of the six texts, and the step advances even when no drawer is set.
// Calls after the sixth do nothing until ReleaseMainGroup resets the counter.
void CMainGroup::ShowAPStartInfo() {
  if (g_startStep >= kStartSteps) return;
  int language = 0;
  CControlCenter::Instance()->GetSystemLanguage(language);
  const wchar_t* text = kStartTexts[g_startStep][language == 1 ? 1 : 0];
  if (g_startDrawer) g_startDrawer(g_startStep, text);
  ++g_startStep;
}

// The callbacks are copied, so the caller's structure need not outlive the call. Null empties the
// slot, and an index out of range is ignored.
void CMainGroup::RegisterModule(EnMainGroupModule slot, const ST_MAINGROUP_MODULE* module) {
  if (slot < 0 || slot >= MAINGROUP_MODULE_COUNT) return;
  g_modules[slot] = module ? *module : ST_MAINGROUP_MODULE{nullptr, nullptr};
}

void CMainGroup::SetHistoryFunctions(const ST_HISTORY_FUNCS* funcs) {
  g_history = funcs ? *funcs : kUserHistory;
}

// All or nothing: if one function is missing, the whole set is dropped and the lookups return -1
// or empty text.
void CMainGroup::SetPlaceNameFunctions(const ST_PLACE_NAME_FUNCS* funcs) {
  g_hasPlaces = funcs && funcs->GetSubCityIdByPt && funcs->GetSubCityName && funcs->GetCityName &&
                funcs->GetProvName && funcs->GetCityIdFromSubCityId && funcs->GetProvIdFromCityId &&
                funcs->GetCityFullIdFromCityId;
  g_places = g_hasPlaces ? *funcs : ST_PLACE_NAME_FUNCS{};
}

void CMainGroup::SetVolumeQuery(PFN_VOLUME_FREE_BYTES query) { g_volumeQuery = query ? query : PlatformFreeBytes; }

void CMainGroup::RedrawMapViews() {
  for (EnMainGroupModule slot : {MAINGROUP_BROW_MAPVIEW, MAINGROUP_NAVI_MAPVIEW}) {
    if (g_modules[slot].Redraw) g_modules[slot].Redraw();
  }
}

// The statistics come first because everything after them may run without the engine: the result
// of InitValdrin is not checked, so a failed engine start does not stop the program.
int CMainGroup::Init() {
  CControlCenter* center = GetControlCenter();
  if (!CStatData::Instance()->Init(center->GetSaveStatePath())) return 0;
  ShowAPStartInfo();
  InitValdrin();
  center->InitSystem();
  center->GetTrackConfig();
  return 1;
}

// Gathers the folders from the control center and passes them to the overload below. The engine's
// result and error code are dropped; the return value tells only whether the history list was
// loaded.
int CMainGroup::InitValdrin() {
  CControlCenter* center = GetControlCenter();
  const std::wstring map = center->GetMapPath();
  const std::string mapText = EngineText(map);
  const std::string cfgText = EngineText(std::wstring(center->GetProPath()) + L"\\cfg2");
  const std::string terrainText = EngineText(center->GetOutMapPath());
  sde::EnSysErrorCode error = static_cast<sde::EnSysErrorCode>(0);
  // The configured map folder is used only if it exists, otherwise the fixed one is passed without
  // a test.
  InitValdrin(0, FolderExists(map) ? mapText.c_str() : kFixedMapFolder, cfgText.c_str(), terrainText.c_str(), error,
              0);
  return InitHistory();
}

// Returns 0 when there is no engine or no map setting, and 1 on success or when InitSDE fails. The
// folders and tools are set only after InitSDE has succeeded.
int CMainGroup::InitValdrin(int /*unused*/, const char* mapFolder, const char* cfgFolder, const char* terrainFolder,
                            sde::EnSysErrorCode& error, int loadDspMap5) {
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  if (!engine) return 0;
  // Start-up goes on without the engine; its screens show the empty map.
  if (!engine->InitSDE(cfgFolder, error)) return 1;
  engine->SetMapPath(mapFolder, 1);
  // The traffic tool makes user map 100: made here, on the thread that makes
  // and deletes maps, before the route worker could ask for it first.
  engine->GetSysTool(sde::EN_TOOL_TMC);

  std::string terrain = terrainFolder ? terrainFolder : "";
  // The fixed folder replaces the configured one only if it exists itself; with both missing, the
  // engine still gets the configured text.
  if (!FolderExists(platform::Cp936ToWide(terrain)) && FolderExists(kFixedTerrainFolder))
    terrain = platform::WideToCp936(kFixedTerrainFolder);
  engine->SetTerrainPath(terrain.c_str());

  ShowConfiguredExtraMaps();

  auto* mapData = static_cast<sde::CMapDataMng*>(engine->GetSysTool(sde::EN_TOOL_MAPDATA));
  sde::CGIS_MapSetting* setting = mapData ? mapData->GetMapSetting() : nullptr;
  if (!setting) return 0;
  // Display maps 1 to 4 are set on every start, the fifth only on request; the start-up call
  // passes 0 and leaves it out.
  for (int dsp = 1; dsp <= 4; ++dsp) setting->SetDspMap(dsp);
  if (loadDspMap5) setting->SetDspMap(5);
  return 1;
}

int CMainGroup::UninitValdrin() {
  sde::CSDEControler* engine = sde::CSDEControler::GetSDEControl();
  return engine && engine->UninitSDE() == 1 ? 1 : 0;
}

CControlCenter* CMainGroup::GetControlCenter() { return CControlCenter::Instance(); }

// Creates the list on first use but does not fill it; InitHistory does that. Returns null while
// the function set is incomplete. The group keeps ownership.
CUserHistoryManager* CMainGroup::GetHistoryMng() {
  if (!g_historyList && HistoryUsable()) {
    g_historyList = g_history.Create();
    if (g_historyList) g_historyDestroy = g_history.Destroy;
  }
  return g_historyList;
}

// The caller owns the proxy and gives it back through DestroyQueryProxy, which keeps new and
// delete in the same library.
CQueryProxy* CMainGroup::CreateQueryProxy() { return new CQueryProxy; }

void CMainGroup::DestroyQueryProxy(CQueryProxy* proxy) { delete proxy; }

int CMainGroup::InitHistory() {
  CUserHistoryManager* list = GetHistoryMng();
  if (!list || !g_history.Init) return 0;
  return g_history.Init(list, GetControlCenter()->GetUserPOIPath(), L"history.dat", kHistoryMax);
}

int CMainGroup::LocationCityID() {
  if (!g_hasPlaces) return -1;
  sde::ST_GEO_PTXY last = {0, 0};
  CStatData::Instance()->GetLastPos(last);
  const int subCity = g_places.GetSubCityIdByPt(last);
  // Sub-city 0 means that no area was found at the last position; the default city then stands in,
  // so a full id is still returned.
  const int city = subCity != 0 ? g_places.GetCityIdFromSubCityId(subCity) : kDefaultCity;
  return g_places.GetCityFullIdFromCityId(city);
}

std::wstring CMainGroup::CityNameByID(int fullId) {
  if (!g_hasPlaces) return std::wstring();
  // Drops the last two digits of the full id: 110000 asks for city 1100.
  return Name(g_places.GetCityName(fullId / 100));
}

// Joins sub-city, city and province, skipping empty names. "A", "B" and "C" give "A , B , C"; if
// city and province are both "B" the result is "A , B". With sub-city and city empty, the province
// stands alone.
std::wstring CMainGroup::GetAddress(const sde::ST_GEO_PTXY& point) {
  if (!g_hasPlaces) return std::wstring();
  const int subCity = g_places.GetSubCityIdByPt(point);
  const int city = g_places.GetCityIdFromSubCityId(subCity);
  const int prov = g_places.GetProvIdFromCityId(city);
  const std::wstring subName = Name(g_places.GetSubCityName(subCity));
  const std::wstring cityName = Name(g_places.GetCityName(city));
  const std::wstring provName = Name(g_places.GetProvName(prov));

  std::wstring address = subName;
  if (!address.empty() && !cityName.empty()) address += L" , ";
  address += cityName;
  if (address.empty()) {
    address = provName;
  } else if (cityName != provName && !provName.empty()) {
    address += L" , ";
    address += provName;
  }
  return address;
}

// Returns 0 both for too little space and for a failed query. Division rounds down: 511999 bytes
// count as 499 KB and fail, 512000 as 500 KB and pass.
int CMainGroup::CheckDiskFreeSpace() {
  const std::wstring volume = std::wstring(CSysPaths::Instance()->Get(L"NandFlashName")) + L"\\";
  uint64_t freeBytes = 0;
  if (!g_volumeQuery(volume.c_str(), freeBytes)) return 0;
  return freeBytes / 1024 >= kMinFreeKb ? 1 : 0;
}

void CMainGroup::ShowConfiguredExtraMaps() {
  const int count = CAdditionMap::GetMapCount();
  if (count <= 0) return;
  CControlCenter* center = CControlCenter::Instance();
  int stored = 0;
  center->GetExtraMapCount(stored);
  // Selections are stored by index, so a different number of maps means they may belong to other
  // maps. With 3 stored and 4 present, all four are hidden.
  if (stored != count) {
    for (int i = 0; i < count; ++i) CAdditionMap::SetMapShow(i, 0);
    return;
  }
  for (int i = 0; i < stored; ++i) {
    int show = 0;
    center->GetExtraMapSelect(i, show);
    CAdditionMap::SetMapShow(i, show);
  }
}
