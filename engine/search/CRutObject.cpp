/*
 * CRutObject.cpp — see sde/CRutObject.h.
 */
#include "sde/CRutObject.h"

#include <cstring>

#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_MapContainer.h"
#include "sde/CMapDataMng.h"
#include "sde/CSDEControler.h"
#include "sde/EngineUtil.h"

namespace sde {

namespace {

// Holds one road's points, text and values in buffers of its own on the engine heap: the setters
// copy what they are given, and the destructor frees it. The name is fetched late: GetAnnotation
// reads it by offset at the first call and keeps it until SetNameOffset drops it. CopyDataToObj
// and Clone build on the same setters, so a copy shares no buffer with its source.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(EngineHeapAlloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Any missing link gives null, which GetAnnotation treats as a name to try again later.
CGIS_LoadForRutName* RoadNameLoader() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  CMapDataMng* data = control ? static_cast<CMapDataMng*>(control->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  IGIS_MapContainer* container = data ? data->GetMapContainer() : nullptr;
  return container ? static_cast<CGIS_LoadForRutName*>(container->GetLoader(EN_LOADER_RUTNAME)) : nullptr;
}

}  // namespace

CRutObject::CRutObject(_tagOUID id)
    : m_id(id),
      m_nPtNum(0),
      m_pPts(nullptr),
      m_nNameOffset(-1),
      m_pText(nullptr),
      m_dDis(0.0),
      m_nAttr(0),
      m_nOrientation(-1),
      m_bAnnoLoaded(false),
      m_pAnno(nullptr) {}

CRutObject::~CRutObject() {
  EngineHeapFree(m_pPts);
  EngineHeapFree(m_pText);
  EngineHeapFree(m_pAnno);
}

bool CRutObject::SetPtList(const ST_GEO_PTXY* pts, uint16_t count) {
  // The old list is freed before pts is read, so pts must not be this object's own list.
  EngineHeapFree(m_pPts);
  m_pPts = nullptr;
  m_nPtNum = 0;
  if (!pts || count == 0) return true;
  m_pPts = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(count * sizeof(ST_GEO_PTXY)));
  if (!m_pPts) return false;
  std::memcpy(m_pPts, pts, count * sizeof(ST_GEO_PTXY));
  m_nPtNum = count;
  return true;
}

void CRutObject::DropAnnotation() {
  EngineHeapFree(m_pAnno);
  m_pAnno = nullptr;
  m_bAnnoLoaded = false;
}

void CRutObject::SetNameOffset(int32_t offset) {
  m_nNameOffset = offset;
  DropAnnotation();
}

bool CRutObject::SetRoadText(const char* text) {
  EngineHeapFree(m_pText);
  m_pText = nullptr;
  if (!text) return true;
  m_pText = CopyText(text);
  return m_pText != nullptr;
}

const char* CRutObject::GetAnnotation() {
  if (!m_bAnnoLoaded && m_nNameOffset != -1) {
    CGIS_LoadForRutName* loader = RoadNameLoader();
    wchar_t* name = nullptr;
    unsigned char length = 0;
    EnSysErrorCode error = EN_ERR_NONE;
    if (!loader || !loader->ReadName(m_nNameOffset, name, length, static_cast<IMemoryMng*>(nullptr), error) ||
        !name)
      return nullptr;  // tried again on the next call
    // Two bytes a character at most, plus the NUL: a name of 4 characters takes 9.
    const size_t bytes = 2 * static_cast<size_t>(length) + 1;
    char* narrow = static_cast<char*>(EngineHeapAlloc(bytes));
    if (narrow) UnicodeToChar(name, narrow, static_cast<int>(bytes));
    EngineHeapFree(name);
    if (!narrow) return nullptr;
    m_pAnno = narrow;
  }
  // Also set when the offset is -1, so a road without a name goes straight to m_pText afterwards.
  m_bAnnoLoaded = true;
  return m_pAnno ? m_pAnno : m_pText;
}

bool CRutObject::CopyDataToObj(CRutObject* target) const {
  if (!target) return false;
  if (target == this) return true;
  if (!target->SetPtList(m_pPts, m_nPtNum)) return false;
  // Drops the target's annotation as well; the target reads its own when asked.
  target->SetNameOffset(m_nNameOffset);
  if (!target->SetRoadText(m_pText)) return false;
  // The id is not copied: Clone passes it to the constructor.
  target->m_dDis = m_dDis;
  target->m_nAttr = m_nAttr;
  target->m_nOrientation = m_nOrientation;
  return true;
}

CRutObject* CRutObject::Clone() const {
  CRutObject* copy = new CRutObject(m_id);
  if (copy && !CopyDataToObj(copy)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

void CRutObject::DeleteRutObj(CRutObject* road) { delete road; }

}  // namespace sde
