/*
 * CAreaObjects.h — results for administrative areas (province, city, town)
 * and the two levels of POI classes.  The search manager and the engines
 * create them; callers see them through IQueryResultObject.
 */
#ifndef SEARCH_RESULTS_CAREAOBJECTS_H
#define SEARCH_RESULTS_CAREAOBJECTS_H

#include <cstdint>

#include "sde/CMString.h"
#include "sde/IQueryResultObject.h"
#include "sde/vector.h"
#include "search/results/CNameMatchVec.h"

namespace sde {

/* A province: its code, name and centre ((0, 0): none known). */
class CProvinceObject : public IQueryResultObject {
 public:
  CProvinceObject(uint32_t code, const wchar_t* name) : m_nCode(code), m_strName(name) {}
  const wchar_t* GetName() override { return m_strName; }
  EN_SearchObject GetObjectType() override { return EN_OBJ_PROVINCE; }
  int32_t GetObjId_Or_PoiICon() override { return static_cast<int32_t>(m_nCode); }
  ST_GEO_PTXY GetGeoPtXy() override { return m_ptCentre; }
  void SetCentre(ST_GEO_PTXY pt) { m_ptCentre = pt; }

 private:
  uint32_t m_nCode;
  CMString m_strName;
  ST_GEO_PTXY m_ptCentre = {0, 0};
};

/* A POI sub class: class number 0..255 and name. */
class CSubClassObject : public IQueryResultObject {
 public:
  CSubClassObject(uint8_t number, const wchar_t* name) : m_nClass(number), m_strName(name) {}
  const wchar_t* GetName() override { return m_strName; }
  EN_SearchObject GetObjectType() override { return EN_OBJ_SUBCLASS; }
  int32_t GetObjId_Or_PoiICon() override { return m_nClass; }

 private:
  uint8_t m_nClass;
  CMString m_strName;
};

/* A POI big class: signed class number, name and the layer (sub class)
 * numbers that belong to it. */
class CBigClassObject : public IQueryResultObject {
 public:
  CBigClassObject(int8_t number, const wchar_t* name);
  /* Copies the layer bytes [first, last); when the copy cannot be
   * allocated the layer list stays empty. */
  CBigClassObject(int8_t number, const wchar_t* name, const uint8_t* first, const uint8_t* last);
  const wchar_t* GetName() override { return m_strName; }
  EN_SearchObject GetObjectType() override { return EN_OBJ_BIGCLASS; }
  int32_t GetObjId_Or_PoiICon() override { return m_nClass; }
  const vector<uint8_t>& GetLayers() const { return m_layers; }

 private:
  int8_t m_nClass;
  CMString m_strName;
  vector<uint8_t> m_layers;
};

/* A city: code, an own copy of the name (null when the copy could not be
 * allocated) and a name-match vector marked by position only. */
class CCityObject : public IQueryResultObject {
 public:
  CCityObject(uint32_t code, const wchar_t* name);
  ~CCityObject() override;
  const wchar_t* GetName() override { return m_pName; }
  EN_SearchObject GetObjectType() override { return EN_OBJ_CITY; }
  int32_t GetObjId_Or_PoiICon() override { return static_cast<int32_t>(m_nCode); }
  const bool* GetNameMatchVec(uint8_t& len) override {
    len = m_nNameLen;
    return m_match.Get();
  }
  bool SetNameMatchVec(int32_t start, int32_t count, int32_t unused) override;
  /* The centre of the city (of its seat, its districts' middle); (0, 0)
   * when none is known, and the lists show no distance for it. */
  ST_GEO_PTXY GetGeoPtXy() override { return m_ptCentre; }
  void SetCentre(ST_GEO_PTXY pt) { m_ptCentre = pt; }

 private:
  uint32_t m_nCode;
  ST_GEO_PTXY m_ptCentre = {0, 0};
  wchar_t* m_pName;
  uint8_t m_nNameLen;
  CNameMatchVec m_match;
};

/* A town: a city result whose position is required. */
class CTownObject : public CCityObject {
 public:
  CTownObject(uint32_t code, ST_GEO_PTXY pt, const wchar_t* name) : CCityObject(code, name), m_pt(pt) {}
  EN_SearchObject GetObjectType() override { return EN_OBJ_TOWN; }
  ST_GEO_PTXY GetGeoPtXy() override { return m_pt; }

 private:
  ST_GEO_PTXY m_pt;
};

}  // namespace sde

#endif  // SEARCH_RESULTS_CAREAOBJECTS_H
