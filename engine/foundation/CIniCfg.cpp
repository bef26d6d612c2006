/*
 * CIniCfg.cpp — see sde/CIniCfg.h.
 */
#include "sde/CIniCfg.h"

#include "sde/CMIniFile.h"

namespace sde {

// The defaults are set before the file is tried, so a null path or a file that cannot be opened
// leaves them in force. The pool default is 45 * 1024 * 1024.
CIniCfg::CIniCfg(const char* path)
    : m_nSysMem(47185920), m_nOsVersion(6), m_nWeightUptoLink(6000), m_nScaleFontSize(12), m_nScaleLen(50) {
  CMIniFile ini;
  if (!path || !ini.Open(path)) return;
  ini.Read("MEMORY", "poolsize", m_nSysMem);
  ini.Read("OS", "version", m_nOsVersion);
  ini.Read("NETWORK", "weight_tolink", m_nWeightUptoLink);
  ini.Read("SCALE", "fontsize", m_nScaleFontSize);
  ini.Read("SCALE", "len", m_nScaleLen);
}

}  // namespace sde
