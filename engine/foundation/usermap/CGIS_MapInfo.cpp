/*
 * CGIS_MapInfo.cpp — user map description.
 */
#include "sde/CGIS_MapInfo.h"

#include "sde/MSetString.h"

namespace sde {

// Starts a map description with id -1 and no name, and owns the name string, which SetMapName
// replaces and the destructor gives up.
CGIS_MapInfo::CGIS_MapInfo()
    : m_nBreadthCount(0),
      m_nLayerNum(0),
      m_nMapId(-1),
      m_pMapName(nullptr),
      m_rtMap{-2147483647, 2147483647, 2147483647, -2147483647} {}

CGIS_MapInfo::~CGIS_MapInfo() { MSetString(m_pMapName, nullptr); }

void CGIS_MapInfo::SetMapName(const wchar_t* name) { MSetString(m_pMapName, name); }

}  // namespace sde
