/*
 * CIconManage.cpp — the icon group table and its engine registration.
 */
#include "CIconManage.h"

#include <string>

#include "AppPath.h"
#include "platform/Cp936.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/IGIS_MapContainer.h"

namespace {

// Translates between the ways of naming an icon: group and index, resource bitmap id, and the
// engine's map id. The fixed table in Groups is the source, the constructor derives the map ids
// from it, and the lookups read one or the other. Instance also registers each group's folder with
// the engine and repeats the attempt on later calls until the engine is ready.
struct Group {
  const wchar_t* folder;  // relative to the program folder
  int engineClass;
  std::vector<int> resources;  // resource bitmap ids in index order
};

// Both ends are included: Range(330, 344) gives 15 ids. A first above last gives an empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Row position is the group number and position in the id list is the icon index, so moving either
// changes what callers get. In group 0, index 3 is resource 330. The row count must match
// kGroupCount, which bounds the loops.
const std::vector<Group>& Groups() {
  static const std::vector<Group> groups = {
      {L"icon\\Traffic", 127, Join({323, 324, 325}, Range(330, 344))},
      {L"icon\\Symbol", 126, Range(345, 368)},
      {L"icon\\POI", 125, Join(Range(369, 373), Range(414, 432))},
      {L"icon\\OutDoor", 124, Range(433, 456)},
      {L"icon\\Navigation", 123, Range(457, 480)},
      {L"icon\\Navaid", 122, Range(481, 498)},
      {L"icon\\Flag", 121, Range(499, 510)},
      {L"icon\\City", 120, Join({512, 513, 514, 529}, Range(533, 546))},
  };
  return groups;
}

}  // namespace

CIconManage* CIconManage::s_instance = nullptr;

CIconManage* CIconManage::Instance() {
  if (!s_instance) s_instance = new CIconManage();
  // Registration can fail while the engine is still starting, so it is tried on each call until it
  // succeeds once.
  if (!s_instance->m_registered) s_instance->m_registered = s_instance->RegisterFolders();
  return s_instance;
}

void CIconManage::ReleaseInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CIconManage::CIconManage() : m_registered(false) { LoadIcons(); }

void CIconManage::LoadIcons() {
  const auto& groups = Groups();
  for (int g = 0; g < kGroupCount; ++g) {
    // Map ids count from 1 in the low 16 bits with the engine class above them, while callers
    // count from 0. Group 0, index 0 is 127 * 65536 + 1 = 8323073.
    for (size_t i = 1; i <= groups[g].resources.size(); ++i)
      m_mapIds[g].push_back((groups[g].engineClass << 16) | static_cast<int>(i));
  }
}

// The engine's icon loader exists once the engine has its map data tool;
// asking earlier would make a controller with nothing behind it do work.
bool CIconManage::RegisterFolders() {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  if (!control) return false;
  auto* mng = static_cast<sde::CMapDataMng*>(control->PeekSysTool(sde::EN_TOOL_MAPDATA));
  if (!mng || !mng->GetMapContainer()) return false;
  auto* loader = static_cast<sde::CGIS_LoadForMapIcon*>(mng->GetMapContainer()->GetLoader(sde::EN_LOADER_MAPICON));
  if (!loader) return false;
  for (const Group& g : Groups()) {
    wchar_t path[260];
    // A folder whose full path cannot be built is skipped, and the remaining groups are still
    // registered.
    if (!GetGlobalFileName(g.folder, path, 260)) continue;
    loader->SetIconSrc(g.engineClass, platform::WideToCp936(path).c_str());
  }
  return true;
}

// An invalid group has 0 icons, so a loop over the count does not run.
int CIconManage::GetIconCnt(int group) const {
  return group >= 0 && group < kGroupCount ? static_cast<int>(Groups()[group].resources.size()) : 0;
}

int CIconManage::GetResIconIDByIndex(int group, int index) const {
  // -1 marks an invalid group or index, as it does in GetMapIconIDByIndex.
  if (group < 0 || group >= kGroupCount || index < 0 || index >= GetIconCnt(group)) return -1;
  return Groups()[group].resources[index];
}

int CIconManage::GetMapIconIDByIndex(int group, int index) const {
  if (group < 0 || group >= kGroupCount || index < 0 || index >= static_cast<int>(m_mapIds[group].size())) return -1;
  return m_mapIds[group][index];
}

// Searches the groups in order, so resource 332 gives group 0, index 5. When nothing matches, the
// result is 0 and both outputs keep the caller's values.
int CIconManage::GetIndexByResouseID(int resourceId, int& group, int& index) const {
  for (int g = 0; g < kGroupCount; ++g) {
    const auto& ids = Groups()[g].resources;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == resourceId) {
        group = g;
        index = static_cast<int>(i);
        return 1;
      }
    }
  }
  return 0;
}

int CIconManage::ResourceIDToMapID(int resourceId) const {
  // These zeros are also the answer for an id not in the table, which therefore maps to the first
  // icon of group 0. Resource 345 is found at group 1, index 0 and gives 126 * 65536 + 1 =
  // 8257537.
  int group = 0, index = 0;
  GetIndexByResouseID(resourceId, group, index);
  return m_mapIds[group][index];
}
