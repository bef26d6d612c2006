/*
 * CGIS_MapLayerInfo.cpp — layer drawing settings and their defaults.
 */
#include "sde/CGIS_MapLayerInfo.h"

#include "sde/MSetString.h"

namespace sde {

// Sets a layer's drawing defaults, among them id -1, no name and scale limits from 0 to 1.0e11,
// and owns the name string, which the destructor gives up.
CGIS_MapLayerInfo::CGIS_MapLayerInfo()
    : m_stBrush{0},
      m_fMaxAScale(1.0e11f),
      m_fMaxGScale(1.0e11f),
      m_fMinAScale(0.0f),
      m_fMinGScale(0.0f),
      m_stFont(kDefaultGeoFont),
      m_nLayerId(-1),
      m_stPen(MakeGeoPen(0, 0x0000FF, 2, 0)),
      m_pLayerName(nullptr) {}

CGIS_MapLayerInfo::~CGIS_MapLayerInfo() { MSetString(m_pLayerName, nullptr); }

void CGIS_MapLayerInfo::SetLayerName(const wchar_t* name) { MSetString(m_pLayerName, name); }

}  // namespace sde
