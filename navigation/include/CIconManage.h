/*
 * CIconManage.h — the catalogue of user-point icons: eight icon groups, each
 * with its folder beside the program, its engine icon class and its list of
 * resource bitmaps, and the conversions between resource id, map icon id
 * and (group, index).
 *
 * Callers: the icon picker and the waypoint, alarm-point and route screens
 * (by group and index), the user point classes (resource id ↔ map icon id).
 *
 * A map icon id is the engine icon class in the upper 16 bits and the
 * 1-based index within the group in the lower 16 bits.  The tables are
 * built always; the group folders are registered with the engine's icon
 * loader once it exists (the first Instance call after the engine has its
 * map data tool).
 *
 * Threads: GUI thread; no lock.
 */
#ifndef NAVIGATION_CICONMANAGE_H
#define NAVIGATION_CICONMANAGE_H

#include <vector>

class CIconManage {
 public:
  static constexpr int kGroupCount = 8;

  /* The catalogue, created on first use; registers the folders with the
   * engine when that has not happened yet and the icon loader exists. */
  static CIconManage* Instance();
  static void ReleaseInstance();

  int GetGroupCnt() const { return kGroupCount; }
  /* Icons in the group; 0 for a group outside 0..7. */
  int GetIconCnt(int group) const;
  /* Resource bitmap id at that place; −1 outside the table. */
  int GetResIconIDByIndex(int group, int index) const;
  /* Map icon id at that place; −1 outside the table. */
  int GetMapIconIDByIndex(int group, int index) const;
  /* First place holding the resource id (groups, then indexes, in order):
   * 1 with group and index stored; 0 when no group holds it. */
  int GetIndexByResouseID(int resourceId, int& group, int& index) const;
  /* Map icon id of the resource id; the first icon of group 0 when no group
   * holds it. */
  int ResourceIDToMapID(int resourceId) const;

  /* Whether the folders have been registered with the engine. */
  bool IsRegistered() const { return m_registered; }

 private:
  CIconManage();
  void LoadIcons();
  bool RegisterFolders();

  std::vector<int> m_mapIds[kGroupCount];
  bool m_registered;
  static CIconManage* s_instance;
};

#endif  // NAVIGATION_CICONMANAGE_H
