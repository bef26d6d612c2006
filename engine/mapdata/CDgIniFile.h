/*
 * CDgIniFile.h — reader of a data set's "dg.ini": code page 936 text in
 * the engine's ini syntax, read whole, with sections and keys matched as
 * whole names.
 *
 *   [map_data_path]\r\n
 *   data.a11=\SDMMC\Map\data.a11\r\n
 *   [tmp_data_path]\r\n
 *   data.t1=\SDMMC\Map\data.t1\r\n
 *
 * Lines end at CR (a LF right after it is skipped; a last line without CR
 * is not read; lines are cut at 259 bytes), as the engine's own ini reader
 * reads them.  A section starts at the line "[name]" (blanks around it
 * allowed) and ends at the next line that begins with "["; inside it, the
 * line whose text before the first "=" is the key (blanks around it
 * allowed) gives the value: the text after the "=" without leading blanks.
 * The engine's en.ini reader (CMIniFile) matches by substring instead;
 * that is not good enough for dg.ini, whose keys are prefixes of each other
 * ("data.a1", "data.a10") and whose values are paths that may contain them.
 *
 * Threads: one thread at a time per object.
 */
#ifndef SDE_MAPDATA_CDGINIFILE_H
#define SDE_MAPDATA_CDGINIFILE_H

#include "sde/EngineHeap.h"

namespace sde {

class CDgIniFile : public CMHeapObject {
 public:
  CDgIniFile() : m_pData(nullptr), m_nSize(0) {}
  ~CDgIniFile() { Close(); }
  CDgIniFile(const CDgIniFile&) = delete;
  CDgIniFile& operator=(const CDgIniFile&) = delete;

  /* Reads the whole file; false when it cannot be opened or read. */
  bool Open(const char* path);
  void Close();
  /* A new engine-heap copy of the value (the caller frees it with
   * EngineHeapFree), or null when the key is absent or memory runs out. */
  char* ReadValue(const char* section, const char* key) const;

 private:
  char* m_pData;
  int m_nSize;
};

}  // namespace sde

#endif  // SDE_MAPDATA_CDGINIFILE_H
