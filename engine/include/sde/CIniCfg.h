/*
 * CIniCfg.h — engine tool 7: the settings of the engine ini file "en.ini".
 *
 * Read once when the tool is created, before the engine heap exists; the
 * object lives on the system heap.  en.ini is code page 936 text read with
 * CMIniFile; each value is scanned as a decimal integer, so a hexadecimal
 * value reads as 0.  A missing file or key leaves the default.
 *
 *   section   key             default    getter
 *   MEMORY    poolsize        47185920   GetSysMem          engine heap cap, bytes
 *   OS        version         6          GetOsVersion       heap strategy
 *   NETWORK   weight_tolink   6000       GetWeightUptoLink  route calculation
 *   SCALE     fontsize        12         GetScaleFontSize   scale bar, pixels
 *   SCALE     len             50         GetScaleLen        scale bar, pixels
 *
 * Threads: read-only after construction.
 */
#ifndef SDE_CINICFG_H
#define SDE_CINICFG_H

#include <cstdlib>

#include "sde/IGIS_Tool.h"

namespace sde {

class CIniCfg : public IGIS_Tool {
 public:
  /* Defaults, then the five keys of the file at `path` (may be null). */
  explicit CIniCfg(const char* path);
  CIniCfg(const CIniCfg& other) = default;
  CIniCfg& operator=(const CIniCfg& other) = default;
  ~CIniCfg() override {}

  /* System heap: the tool is made before the engine heap and deleted after
   * it is gone. */
  static void* operator new(size_t size) noexcept { return std::malloc(size); }
  static void operator delete(void* block) noexcept { std::free(block); }

  int GetSysMem() const { return m_nSysMem; }
  int GetOsVersion() const { return m_nOsVersion; }
  int GetWeightUptoLink() const { return m_nWeightUptoLink; }
  int GetScaleFontSize() const { return m_nScaleFontSize; }
  int GetScaleLen() const { return m_nScaleLen; }

 private:
  int m_nSysMem;
  int m_nOsVersion;
  int m_nWeightUptoLink;
  int m_nScaleFontSize;
  int m_nScaleLen;
};

}  // namespace sde

#endif  // SDE_CINICFG_H
