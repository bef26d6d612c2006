/*
 * CMapPathTable.h — the data-file path table of a national data set
 * (engine tool 8): one path per data-file slot 0..53, found from the map
 * folder and its "dg.ini".
 *
 * LoadIni(M/dg.ini) fills it: slots 0..42 take M/<file name> when that file
 * or folder exists, else the value of the key named like the file in
 * section "map_data_path"; slots 43..46 the keys "data.t0".."data.t3" of
 * "tmp_data_path"; slot 47 key "ThematicMap" of "ThematicMap_Path"; slot
 * 48 key "userdata" of "user_data"; slots 49..53 stay empty.  Without a
 * readable dg.ini every slot stays empty, also for files in the folder.
 *
 * dg.ini is read with whole-name matching (CDgIniFile): a key line is
 * "<key>=<value>" with the key equal to the name asked for, so "data.a1"
 * never takes the line of "data.a11" or a value that contains "data.a1".
 *
 * Paths are code page 936 text of at most 259 bytes; an assembled path
 * that would be longer gives no path.  Values of dg.ini are taken as they
 * stand (full device paths are expected).
 *
 * Threads: LoadIni on the GUI thread while no reader runs; GetPath from
 * any thread afterwards (strings stay valid until the next LoadIni).
 */
#ifndef SDE_CMAPPATHTABLE_H
#define SDE_CMAPPATHTABLE_H

#include "sde/IGIS_Tool.h"

namespace sde {

/* Number of data-file slots and their fixed file names (code page 936). */
constexpr int kMapDataSlots = 54;
const char* GetMapDataFileName(int slot);

class CMapPathTable : public IGIS_Tool {
 public:
  CMapPathTable();
  ~CMapPathTable() override;

  /* Rebuilds the table from the ini file at `iniPath`; the map folder M is
   * the folder that holds it. */
  void LoadIni(const char* iniPath);
  /* The path of a slot, or null (also for a slot outside 0..53). */
  const char* GetPath(int slot) const;
  /* Empties every slot. */
  void Clear();

 private:
  char* m_pPaths[kMapDataSlots];
};

}  // namespace sde

#endif  // SDE_CMAPPATHTABLE_H
